// The mail window laid out as a desktop mail reader is: the list above, the message below it with
// the attachments beside, a menu bar, a tool bar and a status bar. It shows the same form as the
// fixed window and starts the form's own commands; it only arranges what they show, and remembers
// its size, splitters and columns between runs.
#pragma once

#include "ui/MailWindow.h"

#include <QLocale>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QTextBrowser>
#include <QUrl>
#include <functional>
#include <memory>

class QAction;
class QTranslator;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTreeView;
class QTreeWidget;
class TButton;
class TControl;
class TMessageListModel;
class TMessageSortModel;

// The message's text. HTML is shown through Qt's rich-text subset and never loads anything: no
// remote image, no local file a message names. A link opens in the desktop's browser only when
// the user clicks it.
class TQtMessageBrowser : public QTextBrowser
{
public:
    explicit TQtMessageBrowser(QWidget *parent);
    // Every resource the shown HTML asked for, none of which was loaded.
    const QList<QUrl> &Refused() const { return refused_; }
    void ClearRefused() { refused_.clear(); }

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    QList<QUrl> refused_;
};

class TQtModernWindow : public QMainWindow
{
public:
    explicit TQtModernWindow(TMailWindow &mail);
    ~TQtModernWindow() override;

    // Shows what the control now holds.
    void Refresh(TControl &control);
    void RefreshAll();
    // The widget that shows the control, nullptr for one this window leaves out.
    QWidget *Widget(const TControl &control) const;
    bool InCloseEvent() const { return inCloseEvent_; }

    // Runs the button's command, with the status bar saying what it waits for and Stop at hand.
    void RunCommand(TButton &button);
    // The same, connecting first where the window is not connected yet.
    void RunConnected(TButton &button);
    // Ends the command that waits (closing its connection).
    void Stop();
    // The selected message's row in the form's list (the sorted list's order is the view's own).
    int SelectedMessage() const;
    // Selects the message of the form's row in the list, as a click on it does.
    void SelectMessage(int row);
    void ViewSelected();
    void SaveAttachment();
    void SaveAllAttachments();
    void OpenAttachment();

    QTreeView *MessageList() const { return messageList_; }
    TQtMessageBrowser *Body() const { return body_; }
    QTreeWidget *AttachmentList() const { return attachmentList_; }
    QLabel *State() const { return state_; }
    QProgressBar *Progress() const { return progress_; }
    QAction *StopAction() const { return stopAction_; }
    QLineEdit *HeaderField(int index) const { return headerFields_[index]; }

    // Where the desktop opens a URL (an attachment's copy, a clicked link); true when it could.
    // Tests put their own here instead of starting an application.
    static std::function<bool(const QUrl &)> OpenUrl;
    // The folder Save all saves into; by default asks with the desktop's folder dialog, empty for
    // cancelled. Tests answer here.
    static std::function<QString(QWidget *parent)> ChooseFolder;
    // The language the window speaks: English when this locale's is, else Traditional Chinese.
    // By default the user's locale; tests choose.
    static std::function<QLocale()> Locale;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QAction *AddCommand(QToolBar *bar, TButton &button, const char *caption, const QKeySequence &shortcut);
    void RefreshBody();
    void RefreshAttachments();
    void RefreshState();
    void SaveLayout() const;
    void RestoreLayout();
    void ShowAbout();
    QString ErrorSentence(const Exception &error) const;

    TMailWindow &mail_;
    // Installed while the window lives, when it speaks English.
    std::unique_ptr<QTranslator> translator_;
    TMailWindow::TParts parts_;
    TMessageListModel *listModel_ = nullptr;
    TMessageSortModel *sortModel_ = nullptr;
    QTreeView *messageList_ = nullptr;
    TQtMessageBrowser *body_ = nullptr;
    QLineEdit *headerFields_[5] = {};
    QTreeWidget *attachmentList_ = nullptr;
    QSplitter *vertical_ = nullptr;
    QSplitter *horizontal_ = nullptr;
    QLabel *state_ = nullptr;
    QProgressBar *progress_ = nullptr;
    QAction *stopAction_ = nullptr;
    QAction *connectAction_ = nullptr;
    QString waiting_;
    bool inCloseEvent_ = false;
    bool stopped_ = false;
    // Set while the window selects a row itself, so that the selection does not view it.
    bool selecting_ = false;
};
