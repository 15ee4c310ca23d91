#include "ui/ConsoleBackend.h"

#include "common/ByteSearch.h"
#include "os/Charset.h"
#include "os/FileCopy.h"
#include "os/Terminal.h"
#include "ui/AccountDialog.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"
#include "ui/Form.h"
#include "ui/StdCtrls.h"

#include <cstdint>
#include <ostream>

namespace
{

// Lines without control bytes but LF and TAB as the terminal gets them: in UTF-8 (unless raw), and
// with exactly one LF at the end, so that a message that ends with its own CR LF (a server's reply)
// is not followed by an empty line.
std::string TerminalLines(std::string_view lines, bool raw)
{
    std::string shown = raw ? std::string(lines) : EscapeUnicodeControls(os::CodePageToUtf8(lines));
    if (shown.empty() || shown.back() != '\n')
        shown += '\n';
    return shown;
}

// A text as terminal lines: line ends as LF; other control bytes are shown as \xNN: a server's text
// must not drive the terminal.
std::string ConsoleLines(const std::string &text, bool raw)
{
    // CR LF becomes LF; the text between line ends is escaped in one piece.
    std::string lines;
    lines.reserve(text.size() + 1);
    std::string_view rest = text;
    for (std::size_t cr = rest.find("\r\n"); cr != std::string_view::npos; cr = rest.find("\r\n")) {
        AppendEscapedControlBytes(lines, rest.substr(0, cr), "\n\t");
        lines += '\n';
        rest.remove_prefix(cr + 2);
    }
    AppendEscapedControlBytes(lines, rest, "\n\t");
    return TerminalLines(lines, raw);
}

} // namespace

namespace
{

// The position of the first control byte (C0 or DEL) of text from `from` on, or text's size.
std::size_t NextControlByte(std::string_view text, std::size_t from)
{
    return bytesearch::Find(
        text, from,
        [](std::uint64_t word) { return bytesearch::BytesBelow(word, 0x20) | bytesearch::BytesEqual(word, 0x7F); },
        [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

} // namespace

void AppendEscapedControlBytes(std::string &out, std::string_view text, std::string_view keep)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::size_t plain = 0; // where the run of bytes that stay as they are began
    for (std::size_t i = NextControlByte(text, 0); i < text.size(); i = NextControlByte(text, i + 1)) {
        if (keep.find(text[i]) != std::string_view::npos)
            continue;
        const auto c = static_cast<unsigned char>(text[i]);
        out.append(text.substr(plain, i - plain));
        out += { '\\', 'x', kHex[c >> 4], kHex[c & 15] };
        plain = i + 1;
    }
    out.append(text.substr(plain));
}

std::string EscapeControlBytes(std::string_view text, std::string_view keep)
{
    std::string escaped;
    escaped.reserve(text.size());
    AppendEscapedControlBytes(escaped, text, keep);
    return escaped;
}

std::string EscapeUnicodeControls(std::string text)
{
    static const char kHex[] = "0123456789ABCDEF";
    const std::string_view utf8 = text;
    std::string escaped;
    std::size_t plain = 0; // where the run of bytes that stay as they are began
    // The next byte that may start such a character, from i on.
    auto next = [&](std::size_t i) {
        return bytesearch::Find(
            utf8, i,
            [](std::uint64_t word) { return bytesearch::BytesEqual(word, 0xC2) | bytesearch::BytesEqual(word, 0xE2); },
            [](unsigned char c) { return c == 0xC2 || c == 0xE2; });
    };
    for (std::size_t i = next(0); i < utf8.size(); i = next(i + 1)) {
        // The code point of a character to escape, or 0.
        unsigned code = 0;
        std::size_t length = 0;
        auto at = [&](std::size_t k) { return k < utf8.size() ? static_cast<unsigned char>(utf8[k]) : 0u; };
        if (at(i) == 0xC2 && at(i + 1) >= 0x80 && at(i + 1) <= 0x9F) {
            code = at(i + 1);
            length = 2;
        } else if (at(i) == 0xE2
            && ((at(i + 1) == 0x80 && at(i + 2) >= 0xAA && at(i + 2) <= 0xAE)
                || (at(i + 1) == 0x81 && at(i + 2) >= 0xA6 && at(i + 2) <= 0xA9))) {
            code = 0x2000 | ((at(i + 1) & 0x3F) << 6) | (at(i + 2) & 0x3F);
            length = 3;
        }
        if (length == 0)
            continue;
        if (escaped.empty())
            escaped.reserve(utf8.size() + 16);
        escaped.append(utf8.substr(plain, i - plain));
        escaped += { '\\', 'u', kHex[code >> 12], kHex[(code >> 8) & 15], kHex[(code >> 4) & 15], kHex[code & 15] };
        plain = i + length;
        i = plain - 1;
    }
    if (plain == 0)
        return text;
    escaped.append(utf8.substr(plain));
    return escaped;
}

std::string TerminalSafe(std::string_view text) { return EscapeUnicodeControls(EscapeControlBytes(text)); }

TConsoleBackend::TConsoleBackend(std::ostream &out, std::ostream &err)
    : out_(out)
    , err_(err)
{
}

TConsoleBackend::~TConsoleBackend() { FlushOutput(); }

void TConsoleBackend::Post(std::function<void()> event) { pending_.push_back(std::move(event)); }

void TConsoleBackend::ProcessMessages()
{
    // Events queued by the handlers run in this same call, as a window's queue is drained.
    while (HandleMessage()) { }
}

bool TConsoleBackend::HandleMessage()
{
    if (pending_.empty())
        return false;
    std::function<void()> event = std::move(pending_.front());
    pending_.pop_front();
    Application().HandleEvent(event);
    return true;
}

void TConsoleBackend::ClearProgressLine()
{
    if (!progressShown_)
        return;
    err_ << "\r\x1B[K";
    err_.flush();
    progressShown_ = false;
}

void TConsoleBackend::WriteLine(const std::string &text) { Print(ConsoleLines(text, RawOutput)); }

void TConsoleBackend::WriteEscapedLines(std::string_view lines) { Print(TerminalLines(lines, RawOutput)); }

void TConsoleBackend::Print(std::string_view lines)
{
    ClearProgressLine();
    if (unwritten_.size() + lines.size() > OutputBlockBytes)
        FlushOutput();
    if (!FlushEachLine && unwritten_.capacity() < OutputBlockBytes)
        unwritten_.reserve(OutputBlockBytes);
    unwritten_ += lines;
    if (FlushEachLine)
        FlushOutput();
}

void TConsoleBackend::FlushOutput()
{
    if (unwritten_.empty())
        return;
    out_ << unwritten_;
    out_.flush();
    unwritten_.clear();
}

bool TConsoleBackend::ShowMessageBox(const TMessageBox &box)
{
    // The caption is the program's name, which a terminal shows anyway; the text is what counts.
    // Errors and warnings (a refused command, "select a message first") go where errors go.
    // Nobody is there to choose Cancel: a console mode was asked for by its command line, so what
    // a box tells of goes on, and the box is a line for the record.
    FlushOutput();
    ClearProgressLine();
    std::ostream &stream = box.Icon == TMsgBoxIcon::Error || box.Icon == TMsgBoxIcon::Warning ? err_ : out_;
    if (box.Icon == TMsgBoxIcon::Error)
        ++errorCount_;
    stream << ConsoleLines(box.Text, RawOutput);
    stream.flush();
    return true;
}

std::optional<std::string> TConsoleBackend::InputPassword(
    const std::string &, const std::string &prompt, TRememberBox *remember)
{
    FlushOutput();
    if (remember)
        remember->Checked = TickRemember;
    // The prompt names the user and the host, which come from the settings: shown as safely as any text.
    std::string shown = EscapeUnicodeControls(os::CodePageToUtf8(EscapeControlBytes(prompt))) + ": ";
    // Not converted to the code page: the server checks the bytes, and those are what was typed.
    return PasswordReader ? PasswordReader(shown) : os::ReadPasswordNoEcho(shown);
}

void TConsoleBackend::Changed(TObject &changed)
{
    if (OnChanged)
        OnChanged(changed);
    auto *bar = dynamic_cast<TProgressBar *>(&changed);
    if (!ShowProgress || !bar)
        return;
    if (!bar->Visible()) {
        ClearProgressLine();
        return;
    }
    // Carriage return, the text, erase to the end of the line: the next one overwrites it.
    err_ << '\r' << EscapeUnicodeControls(os::CodePageToUtf8(EscapeControlBytes(bar->Text()))) << "\x1B[K";
    err_.flush();
    progressShown_ = true;
}

bool TConsoleBackend::ExecuteSaveDialog(TSaveDialog &dialog)
{
    if (!SaveDialogChooser)
        return false;
    std::optional<std::string> chosen = SaveDialogChooser(dialog);
    if (!chosen)
        return false;
    if (dialog.OverwritePrompt && os::PathExists(*chosen) && !(ReplaceConfirmer && ReplaceConfirmer(*chosen)))
        return false;
    dialog.FileName = std::move(*chosen);
    return true;
}

bool TConsoleBackend::ExecuteAccountDialog(TAccountDialog &dialog)
{
    if (!AccountDialogUser)
        return false;
    // The user works on a copy, as on the fields of a dialog: Cancel leaves the values as they were.
    TAccountDialog entered;
    auto copy = [](const TAccountDialog &from, TAccountDialog &to) {
        to.Host = from.Host;
        to.Port = from.Port;
        to.User = from.User;
        to.Security = from.Security;
        to.Reading = from.Reading;
    };
    copy(dialog, entered);
    entered.OnCheck = dialog.OnCheck;
    for (;;) {
        if (!AccountDialogUser(entered))
            return false;
        if (entered.Check().empty())
            break;
    }
    copy(entered, dialog);
    return true;
}

int TConsoleBackend::Run(TForm &mainForm)
{
    while (!mainForm.Closed() && HandleMessage()) { }
    return 0;
}
