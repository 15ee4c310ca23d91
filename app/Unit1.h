// The mailbox window: its controls with their settings, the POP3 client and the commands.
#pragma once

#include "app/CommandProgress.h"
#include "app/Settings.h"
#include "coders/IdCoderMIME.h"
#include "message/Attachments.h"
#include "message/IdMessage.h"
#include "pop3/IdPOP3.h"
#include "pop3/IdPOP3HeaderCache.h"
#include "ui/Dialogs.h"
#include "ui/Form.h"
#include "ui/IdAntiFreeze.h"
#include "ui/ListView.h"
#include "ui/MailWindow.h"
#include "ui/RichEdit.h"
#include "ui/StdCtrls.h"
#include "ui/UiBackend.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// A user name or password that cannot go into a POP3 command line (see BreaksCommandLine).
class EBadLoginText : public Exception
{
    using Exception::Exception;
};

// Connect came sooner after the last login than the server allows (its LOGIN-DELAY, as the header
// cache remembers it): nothing was sent, and the message says how long to wait.
class ELoginTooSoon : public EIdException
{
    using EIdException::EIdException;
};

// What a command could show only in part, raised once it has done everything else: the window
// reports it, the console modes print it as a warning and go on.
class EViewWarning : public EIdException
{
    using EIdException::EIdException;
};

// A header text that could not be decoded for the window, which shows it as received instead.
// Raised with the decoder's own text once, after the command has done everything else, so that
// one sender's text neither hides the rows after it nor the rest of a message.
class EUndecodedHeader : public EViewWarning
{
    using EViewWarning::EViewWarning;
};

// A part of the message that the full reading could read only in part: the view shows what could be
// read of it, and lists a damaged attachment with " (damaged)" after its name.
class EDamagedPart : public EViewWarning
{
    using EViewWarning::EViewWarning;
};

class TForm1 : public TForm, public TMailWindow
{
public:
    TForm1();
    ~TForm1() override;

    // In tab order; the labels take no focus.
    TListView ListView1 { *this, "ListView1" };
    TListView ListView2 { *this, "ListView2" };
    TRichEdit RichEdit1 { *this, "RichEdit1" };
    TButton Button1 { *this, "Button1" };
    TButton Button2 { *this, "Button2" };
    TButton Button3 { *this, "Button3" };
    TButton Button4 { *this, "Button4" };
    TEdit Edit1 { *this, "Edit1" };
    TEdit Edit2 { *this, "Edit2" };
    TEdit Edit3 { *this, "Edit3" };
    TLabel Label1 { *this, "Label1" };
    TLabel Label2 { *this, "Label2" };
    // Below the attachment list; shows while Receive or View runs long.
    TProgressBar ProgressBar1 { *this, "ProgressBar1" };
    TSaveDialog SaveDialog1;

    // What Receive and View show of their progress in ProgressBar1.
    TCommandProgress Progress { ProgressBar1 };

    // Declared after the controls and before the anti-freeze, so that it goes before the controls
    // (its destruction closes the connection at the socket level, without "QUIT") and after the
    // anti-freeze (nothing pumps the window while it goes).
    TIdPOP3 IdPOP31;
    TIdAntiFreeze IdAntiFreeze1;
    TIdMessage IdMessage1;
    TIdDecoderMIME IdDeMIME;

    // The settings; Connect uses the Mail ones. The password is wiped with the form.
    TMailSettings Settings;

    // What one Receive may hold: rows, and the bytes of one row's texts and of all of them. Past
    // one, the command stops with EIdLimitExceeded; the rows before stay, and the connection is in
    // step for the next command.
    struct TListLimits {
        std::int32_t Rows;
        std::size_t RowBytes;
        std::size_t ListBytes;
    };
    // A big mailbox holds ten thousand messages; listing a hundred thousand takes two hundred
    // thousand round trips, far more than anyone waits for. A row's subject and sender hold a few
    // hundred bytes; a quarter of a megabyte lets the longest real ones through. A hundred thousand
    // such rows hold some 30 MB; the list takes four times that and no more.
    static constexpr TListLimits DefaultListLimits { 100000, std::size_t(256) << 10, std::size_t(128) << 20 };
    TListLimits ListLimits = DefaultListLimits;

    // Connect: log in to the configured server. A user name or password holding CR, LF or NUL is
    // refused with EBadLoginText before anything is sent. With RetypeRefusedPassword, a password the
    // server refuses is asked for again (the backend's password dialog, with the server's text) and
    // the login tried with the new one, until it succeeds or the dialog is declined.
    void Button1Click(TObject *Sender);
    // The window's way with a refused password; a console mode reports the refusal instead, as a
    // script expects.
    bool RetypeRefusedPassword = false;
    // The user ticked "remember" where the password was typed: once a login succeeds with it, the
    // keyring keeps it (where Settings.PasswordStore is the keyring). A password the server
    // refuses that came from the keyring is removed from it, in every mode.
    bool RememberPassword = false;
    // The remember box of a password dialog, with its caption; Connect's dialog offers it where the
    // keyring is in use.
    static TRememberBox RememberBox();
    // Receive: one row per message (subject, sender, time, size), from the headers alone. A subject
    // whose Big5 words cannot be decoded shows as received; after the last row, the first such
    // failure is raised as EUndecodedHeader.
    void Button2Click(TObject *Sender);
    // Shows the Connect button again, without touching the connection.
    void Button3Click(TObject *Sender);
    // View: fetches the selected message whole and shows its sender, date, subject, body text
    // (or last text part) and the name of its last attachment. A sender or subject that cannot be
    // decoded shows as received, and EUndecodedHeader is raised once the view is complete. In the
    // full reading a damaged part is shown as far as it could be read, and EDamagedPart raised then.
    void Button4Click(TObject *Sender);
    // Double-click on the attachment list: shows "download" in Label2; on a row, then asks where to
    // save that attachment (SaveDialog1) and copies its stored file there.
    void down(TObject *Sender);
    // Appends a row for the attachment to the attachment list: its name (the record's, or in the
    // design reading the name the message gives), with its record kept for the double-click's save.
    void AddAttachmentRow(const std::string &name, const TAttachmentRecord &record);

    // The text with every Big5 base64 encoded word ("=?big5?b?" ... "?=", markers in any case)
    // replaced by the bytes it stands for; everything else stays. The window's pending events are
    // processed after each decoded word, also when its decoding fails.
    std::string Base64Decode(const std::string &text);

    // Which window shows the form; the modern one lists the date with the time.
    TWindowLayout WindowLayout = TWindowLayout::Design;

    TParts Parts() override;
    const TShownMessage &ShownMessage() const override { return shownMessage_; }
    std::string Host() const override { return Settings.MailHost; }
    TWindowLayout Layout() const override { return WindowLayout; }
    void SaveAttachment(int row) override;
    void SaveAllAttachments(const std::string &folder) override;
    std::string OpenCopy(int row) override;
    void RemoveOpenCopies() override;
    TErrorCause ErrorCause(const Exception &error) const override;
    bool EditAccount() override { return OnEditAccount && OnEditAccount(); }
    bool ReadsInFull() const override { return Settings.Reading == TReading::Full; }
    bool ChooseReading(bool full) override { return OnChooseReading && OnChooseReading(full); }
    // What the program does for EditAccount and ChooseReading; a form without them does nothing.
    std::function<bool()> OnEditAccount;
    std::function<bool(bool full)> OnChooseReading;

protected:
    // A header text as the window shows it: with its Big5 words decoded, unless read as Unicode.
    // When a word cannot be decoded, the text as received, the decoder's error kept for
    // RaiseUndecoded (the first one of the command).
    std::string Shown(const std::string &text);
    // Raises the error Shown kept, as EUndecodedHeader, and forgets it.
    void RaiseUndecoded();
    // Closes the connection at the socket level, so that a command waiting on it ends at once.
    void AbortCommand() override;
    void CommandRefused(TObject *Sender) override;

private:
    // Connect's login with the settings as they are.
    void LogIn();
    // After a login: the password kept in the keyring where the user asked for it.
    void RememberLoggedInPassword();
    // Tells the user, once per run, that the password is about to go out unencrypted; Cancel
    // raises EAbort, and the login ends there.
    void WarnCleartextPassword(TIdBaseComponent *Sender);
    bool cleartextWarned_ = false;
    // Tells the user, once per run, that the header cache at path is not used because others can
    // change it.
    void WarnSharedCache(const std::string &path);
    bool sharedCacheWarned_ = false;
    // The header cache of the mailbox as it was before the login, or nothing when there is none or
    // it may not be used. Connect reads it for the server's login delay and hands it to the first
    // Receive after it, so that the file is read once.
    std::optional<TIdPOP3HeaderCache> LoadCache();
    std::optional<TIdPOP3HeaderCache> loginCache_;
    std::optional<std::string> undecoded_;
    // The attachment of each row of ListView2, in the rows' order.
    std::vector<TAttachmentRecord> attachmentRows_;
    TShownMessage shownMessage_;
    // The private folder of the copies OpenCopy made, empty before the first.
    std::string openFolder_;
    int openCopies_ = 0;
};
