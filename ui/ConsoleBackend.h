// The backend of the command-line mode and of the tests: forms are not drawn; message boxes are
// printed (errors to the error stream), texts converted from the code page to UTF-8; input events
// are queued by Post and handled when the program pumps, as a window would handle its clicks.
#pragma once

#include "ui/UiBackend.h"

#include <deque>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

// The control bytes of text (C0 and DEL) as \xNN, except those in keep. Big5 trail bytes are never
// control bytes, so double-byte characters pass unharmed.
std::string EscapeControlBytes(std::string_view text, std::string_view keep = {});
// The same, appended to out.
void AppendEscapedControlBytes(std::string &out, std::string_view text, std::string_view keep = {});

// The characters of UTF-8 text that a terminal acts on or that reorder what it shows, as \uNNNN: the
// C1 controls (U+0080 to U+009F; U+009B starts a command like ESC [) and the bidirectional
// overrides and isolates (U+202A to U+202E, U+2066 to U+2069), which make a line read otherwise
// than its bytes say. Everything else, malformed UTF-8 included, stays as it is (a text without such
// a character is given back without a copy).
std::string EscapeUnicodeControls(std::string utf8);

// A text of the program's own making (a usage error with a file name or option in it) as it may
// reach the terminal: control bytes as \xNN, then the characters above as \uNNNN.
std::string TerminalSafe(std::string_view text);

class TConsoleBackend : public TUiBackend
{
public:
    TConsoleBackend(std::ostream &out, std::ostream &err);
    ~TConsoleBackend() override;

    // Queues an event, handled by the next pump (through TApplication::HandleEvent, as a
    // window's event loop would).
    void Post(std::function<void()> event);
    std::size_t PendingCount() const { return pending_.size(); }

    // Prints a code-page text as a line of the output, as the window would show it (in UTF-8, or
    // as the bytes themselves with RawOutput), control bytes other than TAB and line ends as \xNN,
    // and in UTF-8 the characters EscapeUnicodeControls names as \uNNNN.
    void WriteLine(const std::string &text);
    // Prints lines that hold no control byte but the LF that ends each (fields escaped as
    // EscapeControlBytes escapes them) as WriteLine prints each of them, without looking for control
    // bytes again: a long body is printed in batches of many lines.
    void WriteEscapedLines(std::string_view lines);
    bool RawOutput = false;
    // Whether every line printed goes out at once, as on a terminal, where the user watches the rows
    // of a long list come. Otherwise (a file or pipe) lines are collected and written in blocks of
    // OutputBlockBytes, and before anything else is printed (a message box, a prompt), so the order
    // of the two streams stays as it was.
    bool FlushEachLine = true;
    static constexpr std::size_t OutputBlockBytes = std::size_t(64) << 10;
    // Writes the lines collected so far.
    void FlushOutput();

    // Whether a progress bar that shows is printed as a line on the error stream, rewritten in place
    // as it moves and erased when the bar hides. Only for a terminal: in a file or pipe such a line
    // is noise.
    bool ShowProgress = false;

    // How many error boxes were shown.
    int ErrorCount() const { return errorCount_; }

    // The password prompt reads the terminal without echo; this replaces it (tests). What is typed
    // is the password byte for byte, as MAILREADER_PASSWORD or a password file would hold it.
    std::function<std::optional<std::string>(const std::string &prompt)> PasswordReader;
    // How a password dialog's remember box is left (tests); the console itself offers none to tick.
    bool TickRemember = false;

    // The save dialog's user (tests): the path chosen in the dialog, nothing for Cancel. Unset, the
    // console has nobody to ask and the dialog is cancelled.
    std::function<std::optional<std::string>(const TSaveDialog &dialog)> SaveDialogChooser;
    // Asked, for a dialog with OverwritePrompt, whether the chosen file that exists may be replaced;
    // unset, the answer is no. A refusal cancels the dialog.
    std::function<bool(const std::string &path)> ReplaceConfirmer;
    // The account dialog's user (tests): fills in the dialog's values and answers true for OK,
    // false for Cancel; an OK with values the dialog's check refuses is asked again. Unset, the
    // console has nobody to ask and the dialog is cancelled.
    std::function<bool(TAccountDialog &dialog)> AccountDialogUser;

    void ProcessMessages() override;
    bool HandleMessage() override;
    bool ShowMessageBox(const TMessageBox &box) override;
    std::optional<std::string> InputPassword(
        const std::string &caption, const std::string &prompt, TRememberBox *remember = nullptr) override;
    bool ExecuteSaveDialog(TSaveDialog &dialog) override;
    bool ExecuteAccountDialog(TAccountDialog &dialog) override;
    // Told of every change of a control while it is set, so that a mode can print what the window
    // would show at once.
    std::function<void(TObject &)> OnChanged;

    void Changed(TObject &changed) override;
    // What changes is printed as it changes (see ShowProgress), so there is nothing left to paint.
    void PaintNow(TControl &) override { }
    void Destroyed(TObject &) override { }
    void FormClosed(TForm &) override { }
    // Handles the queued events until none is left or the form has closed.
    int Run(TForm &mainForm) override;

private:
    std::ostream &out_;
    std::ostream &err_;
    std::deque<std::function<void()>> pending_;
    // Lines printed and not yet written (see FlushEachLine).
    std::string unwritten_;
    void Print(std::string_view lines);
    // Erases the progress line, so that a line printed now does not run on from it; the next move
    // of the bar prints it again.
    void ClearProgressLine();

    int errorCount_ = 0;
    bool progressShown_ = false;
};
