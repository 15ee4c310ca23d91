// The account dialog of the control model (TAccountDialog) as a Qt dialog: a form of fields, the
// reason the entered values will not do, and OK and Cancel. The fields carry object names (host,
// port, security, user, reading, reason) by which tests and accessibility tools find them.
#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class TAccountDialog;

class TQtAccountDialog : public QDialog
{
public:
    TQtAccountDialog(TAccountDialog &dialog, QWidget *parent);

    // OK: the entered values go to the model when its check passes; otherwise the dialog shows why
    // and stays open.
    void accept() override;

private:
    TAccountDialog &dialog_;
    QLineEdit *host_;
    QLineEdit *port_;
    QComboBox *security_;
    QLineEdit *user_;
    QComboBox *reading_;
    QLabel *reason_;
};
