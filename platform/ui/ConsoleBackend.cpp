#include "platform/ui/ConsoleBackend.h"

#include "platform/os/Charset.h"
#include "platform/os/Terminal.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"

#include <ostream>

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
    out_ << os::CodePageToUtf8(text) << '\n';
    out_.flush();
}

void TConsoleBackend::ShowMessageBox(const TMessageBox &box)
{
    // The caption is the program's name, which a terminal shows anyway; the text is what counts.
    std::ostream &stream = box.Icon == TMsgBoxIcon::Error ? err_ : out_;
    if (box.Icon == TMsgBoxIcon::Error)
        ++errorCount_;
    stream << os::CodePageToUtf8(box.Text) << '\n';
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
