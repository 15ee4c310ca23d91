// The application object: the title, the running backend, the event dispatch with its default
// error report, and the message boxes.
#pragma once

#include "ui/UiBackend.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class Exception;

class TApplication
{
public:
    TApplication();
    ~TApplication();
    TApplication(const TApplication &) = delete;
    TApplication &operator=(const TApplication &) = delete;

    // Caption of the message boxes. By default the program file's name without its extension,
    // upper case first letter and lower case after it ("Mailreader").
    std::string Title;

    // The backend that shows the forms; until one is set, a console backend on stdout and stderr.
    TUiBackend &Backend();
    void SetBackend(TUiBackend *backend);

    void ProcessMessages();
    bool HandleMessage();

    // Runs one event handler as the event loop does: an error it raises ends the handler and goes
    // to the default error report (except EAbort, which the user chose), and the program goes on.
    // False when the handler raised.
    bool HandleEvent(const std::function<void()> &handler);
    // The default error report: a message box captioned with Title, error icon, the error's
    // message as text with "." appended when its last byte is greater than "." in byte order.
    void ShowException(const Exception &error);
    // While set, what the error report's box says instead of the error's text alone: given the
    // error and that text, for a window that puts its own sentence before it.
    std::function<std::string(const Exception &, const std::string &text)> OnErrorText;

    void MessageBox(const std::string &text, const std::string &caption, TMsgBoxIcon icon);
    // A message box with OK and Cancel: true when the user chose OK.
    bool Confirm(const std::string &text, const std::string &caption, TMsgBoxIcon icon);
    // A message box captioned with Title, without icon.
    void ShowMessage(const std::string &text);

    // Test hook: while set, message boxes go to it instead of the backend; it answers as the user
    // would, true for OK.
    std::function<bool(const TMessageBox &)> OnMessageBox;

    int Run(TForm &mainForm);

    // Called by the model; forwarded to the backend.
    void Changed(TObject &component);
    void PaintNow(TControl &control);
    void Destroyed(TObject &component);
    void FormClosed(TForm &form);

private:
    bool Show(const TMessageBox &box);

    TUiBackend *backend_ = nullptr;
    std::unique_ptr<TUiBackend> fallback_;
};

// The one application object of the process.
TApplication &Application();

// The default title for a program file: its name without directory and extension, the first
// letter upper case and the rest lower case.
std::string DefaultTitle(std::string_view programPath);

// An error message as the error report shows it: with "." appended when the last byte is greater
// than "." in byte order ("Not Connected" becomes "Not Connected.", a text ending in a line break
// or in "." stays as it is).
std::string ErrorReportText(std::string_view message);
