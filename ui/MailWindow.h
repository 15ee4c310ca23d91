// The mail window as a second, resizable layout sees it: which of the form's controls hold the
// messages, the message and its attachments, which buttons run its commands, and what it holds of
// the shown message beyond those controls. The commands stay the form's own; this layout only
// arranges and starts them, so that both layouts run the same Receive, View and Save.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Exception;
class TButton;
class TEdit;
class TForm;
class TLabel;
class TListView;
class TProgressBar;
class TRichEdit;

// Which window the program opens: the form's own fixed layout, or the resizable one.
enum class TWindowLayout { Design, Modern };

// What an error was, for a sentence in the window's own language before the error's own text.
enum class TErrorCause {
    Other,
    // The server could not be reached: no such host, no route, nobody listening.
    Unreachable,
    // The server did not answer in time, or the user stopped the wait.
    TimedOut,
    // The connection ended while the command still needed it.
    Closed,
    // The encrypted connection could not be made or the server's certificate was not accepted.
    Secure,
    // The server refused the user name or the password.
    Login,
    // The server refused a command or answered one wrongly.
    Server,
    // A file could not be written.
    File,
    // The message could be shown only in part.
    Partial,
};

class TMailWindow
{
public:
    virtual ~TMailWindow();

    struct TParts {
        TForm &Form;
        TListView &Messages;
        TListView &Attachments;
        TRichEdit &Body;
        TEdit &From;
        TEdit &Date;
        TEdit &Subject;
        TButton &Connect;
        TButton &Receive;
        TButton &View;
        TProgressBar &Progress;
        // What the connection is ("connected"), as the design's form shows it.
        TLabel &State;
    };
    virtual TParts Parts() = 0;

    // The shown message beyond the form's three fields: the receivers, and in the full reading the
    // HTML of its first HTML part (UTF-8, empty for none) and each attachment's size in bytes, in
    // the attachment list's order. Filled by View before it fills the controls.
    struct TShownMessage {
        std::string To;
        std::string Cc;
        std::string Html;
        std::vector<std::int64_t> AttachmentSizes;
    };
    virtual const TShownMessage &ShownMessage() const = 0;

    // The server the commands use.
    virtual std::string Host() const = 0;
    // Which layout the window takes.
    virtual TWindowLayout Layout() const = 0;

    // Asks where to save the attachment of the row (the save dialog) and saves it there.
    virtual void SaveAttachment(int row) = 0;
    // Saves every attachment into folder, never replacing a file there.
    virtual void SaveAllAttachments(const std::string &folder) = 0;
    // A private copy of the row's attachment for another program to open: in a folder only this
    // user can enter, removed with the window. Its path, empty for a row without content.
    virtual std::string OpenCopy(int row) = 0;
    // Removes every private copy now (the window has closed).
    virtual void RemoveOpenCopies() = 0;

    virtual TErrorCause ErrorCause(const Exception &error) const = 0;

    // The account dialog, for the next Connect; false when cancelled.
    virtual bool EditAccount() = 0;
    // Whether messages are read in full (else as the design reads them); a choice takes effect at
    // the next start, since the texts already shown are in the running reading's code page. False
    // when the choice could not be kept.
    virtual bool ReadsInFull() const = 0;
    virtual bool ChooseReading(bool full) = 0;
};
