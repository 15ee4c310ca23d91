#include "platform/ui/ConsoleBackend.h"

#include "platform/os/Charset.h"
#include "platform/os/Terminal.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"

#include <ostream>

namespace
{

// A text as terminal lines: UTF-8, line ends as LF, and exactly one at the end, so that a message
// that ends with its own CR LF (a server's reply) is not followed by an empty line.
std::string ConsoleLines(const std::string &text)
{
    std::string lines;
    std::string utf8 = os::CodePageToUtf8(text);
    for (std::size_t i = 0; i < utf8.size(); ++i)
        if (!(utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n'))
            lines += utf8[i];
    if (lines.empty() || lines.back() != '\n')
        lines += '\n';
    return lines;
}

} // namespace

TConsoleBackend::TConsoleBackend(std::ostream &out, std::ostream &err)
    : out_(out)
    , err_(err)
{
}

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

void TConsoleBackend::WriteLine(const std::string &text)
{
    out_ << ConsoleLines(text);
    out_.flush();
}

void TConsoleBackend::ShowMessageBox(const TMessageBox &box)
{
    // The caption is the program's name, which a terminal shows anyway; the text is what counts.
    std::ostream &stream = box.Icon == TMsgBoxIcon::Error ? err_ : out_;
    if (box.Icon == TMsgBoxIcon::Error)
        ++errorCount_;
    stream << ConsoleLines(box.Text);
    stream.flush();
}

std::optional<std::string> TConsoleBackend::InputPassword(const std::string &, const std::string &prompt)
{
    std::string shown = os::CodePageToUtf8(prompt) + ": ";
    std::optional<std::string> typed = PasswordReader ? PasswordReader(shown) : os::ReadPasswordNoEcho(shown);
    if (!typed)
        return std::nullopt;
    // The terminal types UTF-8; the program's texts are code-page bytes.
    return os::Utf8ToCodePage(*typed);
}

int TConsoleBackend::Run(TForm &mainForm)
{
    while (!mainForm.Closed() && HandleMessage()) { }
    return 0;
}
