/*
 * Holds the one application object of the process. UI work goes to the backend set through
 * SetBackend, or, if none is set, to a console backend on the standard streams. HandleEvent runs
 * handlers, and the errors it catches become message boxes through ShowException. Every box goes
 * through Show, where OnMessageBox, when set, answers before the backend. Changed, PaintNow and
 * Destroyed reach only a set backend, while FormClosed also reaches the fallback.
 */
#include "ui/Application.h"

#include "common/IdException.h"
#include "common/IdGlobal.h"
#include "os/Program.h"
#include "ui/ConsoleBackend.h"

#include <iostream>

TApplication::TApplication()
    : Title(DefaultTitle(os::ExecutablePath()))
{
}

TApplication::~TApplication() = default;

TUiBackend &TApplication::Backend()
{
    if (backend_)
        return *backend_;
    // The fallback is built on first need and then kept, so clearing the backend with a null
    // pointer brings back that same console backend.
    if (!fallback_)
        fallback_ = std::make_unique<TConsoleBackend>(std::cout, std::cerr);
    return *fallback_;
}

void TApplication::SetBackend(TUiBackend *backend) { backend_ = backend; }

void TApplication::ProcessMessages() { Backend().ProcessMessages(); }

bool TApplication::HandleMessage() { return Backend().HandleMessage(); }

bool TApplication::HandleEvent(const std::function<void()> &handler)
{
    try {
        handler();
        return true;
    } catch (const EAbort &) {
        // The user called the action off and knows it: nothing to report.
    } catch (const Exception &error) {
        ShowException(error);
    } catch (const std::exception &error) {
        // A standard exception is reported through its what() text, wrapped as an Exception.
        ShowException(Exception(error.what()));
    }
    return false;
}

void TApplication::ShowException(const Exception &error)
{
    const std::string text = ErrorReportText(error.Message());
    MessageBox(OnErrorText ? OnErrorText(error, text) : text, Title, TMsgBoxIcon::Error);
}

void TApplication::MessageBox(const std::string &text, const std::string &caption, TMsgBoxIcon icon)
{
    Show({ caption, text, icon, TMsgBoxButtons::OK });
}

bool TApplication::Confirm(const std::string &text, const std::string &caption, TMsgBoxIcon icon)
{
    return Show({ caption, text, icon, TMsgBoxButtons::OKCancel });
}

bool TApplication::Show(const TMessageBox &box)
{
    return OnMessageBox ? OnMessageBox(box) : Backend().ShowMessageBox(box);
}

void TApplication::ShowMessage(const std::string &text) { MessageBox(text, Title, TMsgBoxIcon::None); }

int TApplication::Run(TForm &mainForm) { return Backend().Run(mainForm); }

void TApplication::Changed(TObject &component)
{
    // With no backend set, the console fallback is not told.
    if (backend_)
        backend_->Changed(component);
}

void TApplication::PaintNow(TControl &control)
{
    if (backend_)
        backend_->PaintNow(control);
}

void TApplication::Destroyed(TObject &component)
{
    if (backend_)
        backend_->Destroyed(component);
}

void TApplication::FormClosed(TForm &form) { Backend().FormClosed(form); }

TApplication &Application()
{
    // Built on the first call and shared by every later one.
    static TApplication application;
    return application;
}

std::string DefaultTitle(std::string_view programPath)
{
    // With no slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is kept.
    // For example, "/usr/bin/mailreader.exe" gives "mailreader.exe", then "mailreader", then
    // "Mailreader".
    std::string_view name = programPath.substr(programPath.find_last_of('/') + 1);
    std::size_t dot = name.find_last_of('.');
    // A dot at position 0 is kept, so ".profile" stays whole.
    if (dot != std::string_view::npos && dot > 0)
        name = name.substr(0, dot);
    std::string title = LowerCase(name);
    if (!title.empty())
        title[0] = UpCase(title[0]);
    return title;
}

std::string ErrorReportText(std::string_view message)
{
    std::string text(message);
    // The bytes are compared unsigned: '!' (0x21) is below '.' (0x2E), so "Done!" is left alone,
    // while any byte above 0x7F gets a "." added after it.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.'))
        text += '.';
    return text;
}
