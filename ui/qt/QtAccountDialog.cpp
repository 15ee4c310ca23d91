/*
 * Builds a Qt dialog from the account model's title, captions, values and choices, with a hidden
 * label for check failures. On OK it copies the fields into a scratch model and runs that copy's
 * check. If the check fails, the reason appears and the dialog stays open; otherwise the values go
 * back into the model and the dialog closes as accepted.
 */
#include "ui/qt/QtAccountDialog.h"

#include "ui/AccountDialog.h"
#include "ui/qt/QtText.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>

namespace
{

QComboBox *Choices(const std::vector<std::string> &choices, int current, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    for (const std::string &choice : choices)
        box->addItem(ToQString(choice));
    // Clamps the model's index into the list. With three choices, 5 becomes 2 and -1 becomes 0. An
    // empty list also gives 0.
    box->setCurrentIndex(std::max(0, std::min(current, box->count() - 1)));
    return box;
}

QLineEdit *Field(const std::string &text, QWidget *parent) { return new QLineEdit(ToQString(text), parent); }

} // namespace

TQtAccountDialog::TQtAccountDialog(TAccountDialog &dialog, QWidget *parent)
    : QDialog(parent)
    , dialog_(dialog)
    , host_(Field(dialog.Host, this))
    , port_(Field(dialog.Port, this))
    , security_(Choices(dialog.SecurityChoices, dialog.Security, this))
    , user_(Field(dialog.User, this))
    , reading_(Choices(dialog.ReadingChoices, dialog.Reading, this))
    , reason_(new QLabel(this))
{
    setWindowTitle(ToQString(dialog.Title));
    host_->setObjectName(QStringLiteral("host"));
    port_->setObjectName(QStringLiteral("port"));
    port_->setPlaceholderText(QStringLiteral("110 / 995"));
    security_->setObjectName(QStringLiteral("security"));
    user_->setObjectName(QStringLiteral("user"));
    reading_->setObjectName(QStringLiteral("reading"));
    reason_->setObjectName(QStringLiteral("reason"));
    reason_->setTextFormat(Qt::PlainText);
    reason_->setWordWrap(true);
    reason_->hide();

    auto *fields = new QFormLayout;
    // Each caption is held by reference to the model's string, which outlives this loop.
    const std::pair<const std::string &, QWidget *> rows[] = {
        { dialog.HostCaption, host_ },
        { dialog.PortCaption, port_ },
        { dialog.SecurityCaption, security_ },
        { dialog.UserCaption, user_ },
        { dialog.ReadingCaption, reading_ },
    };
    for (const auto &[caption, field] : rows) {
        auto *label = new QLabel(ToQString(caption), this);
        // The buddy makes a mnemonic in the caption move focus to its field.
        label->setBuddy(field);
        fields->addRow(label, field);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TQtAccountDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TQtAccountDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(reason_);
    layout->addWidget(buttons);
    host_->setFocus();
}

void TQtAccountDialog::accept()
{
    // A scratch copy, so a failed check leaves the model exactly as it was.
    TAccountDialog entered;
    // Host and port lose surrounding spaces; the user name is kept as typed.
    entered.Host = FromQString(host_->text().trimmed());
    entered.Port = FromQString(port_->text().trimmed());
    entered.User = FromQString(user_->text());
    entered.Security = security_->currentIndex();
    entered.Reading = reading_->currentIndex();
    // The copy's check gets the same hook as the model's.
    entered.OnCheck = dialog_.OnCheck;
    const std::string reason = entered.Check();
    if (!reason.empty()) {
        reason_->setText(ToQString(reason));
        reason_->show();
        return;
    }
    // Only these five values are written back; the title, captions and choice lists stay as they
    // were.
    dialog_.Host = std::move(entered.Host);
    dialog_.Port = std::move(entered.Port);
    dialog_.User = std::move(entered.User);
    dialog_.Security = entered.Security;
    dialog_.Reading = entered.Reading;
    // Closes with Accepted, which ExecuteAccountDialog reports as true.
    QDialog::accept();
}
