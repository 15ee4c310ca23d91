// What the control model asks of whatever shows it: a real window toolkit, or the console.
#pragma once

#include <optional>
#include <string>

class TObject;
class TControl;
class TForm;
class TSaveDialog;
class TAccountDialog;

enum class TMsgBoxIcon { None, Error, Warning, Information };
enum class TMsgBoxButtons { OK, OKCancel };

// A modal message box with an OK button, and a Cancel button where the user may call off what it
// tells of.
struct TMessageBox {
    std::string Caption;
    std::string Text;
    TMsgBoxIcon Icon = TMsgBoxIcon::None;
    TMsgBoxButtons Buttons = TMsgBoxButtons::OK;
};

// The check box of a password dialog that offers to remember the password: its caption, and
// whether the user ticked it when the dialog closed.
struct TRememberBox {
    std::string Caption;
    bool Checked = false;
};

class TUiBackend
{
public:
    TUiBackend() = default;
    virtual ~TUiBackend() = default;
    TUiBackend(const TUiBackend &) = delete;
    TUiBackend &operator=(const TUiBackend &) = delete;

    // Handles every pending input and paint event, then returns; never waits for new ones.
    virtual void ProcessMessages() = 0;
    // Handles at most one pending event; never waits. True when one was handled.
    virtual bool HandleMessage() = 0;

    // Shows a message box and returns when the user has closed it: true for OK, false for Cancel
    // (closing a box with Cancel by its title bar or Escape is Cancel too).
    virtual bool ShowMessageBox(const TMessageBox &box) = 0;
    // Asks for a password without showing it; nothing when the user declines or cannot be asked.
    // With remember, the dialog also offers that check box, unticked, and sets it as the user left it.
    virtual std::optional<std::string> InputPassword(
        const std::string &caption, const std::string &prompt, TRememberBox *remember = nullptr)
        = 0;
    // Shows a save dialog and returns when the user has closed it (see TSaveDialog::Execute).
    virtual bool ExecuteSaveDialog(TSaveDialog &dialog) = 0;
    // Shows the account dialog and returns when the user has closed it (see TAccountDialog::Execute).
    virtual bool ExecuteAccountDialog(TAccountDialog &dialog) = 0;

    // A form or control changed what it shows.
    virtual void Changed(TObject &component) = 0;
    // Paints the control as it is now, without handling any input: for what a command shows while
    // it keeps the window busy (its progress), where the window's events wait until it is idle.
    virtual void PaintNow(TControl &control) = 0;
    // A form or control is being destroyed; the backend forgets it.
    virtual void Destroyed(TObject &component) = 0;
    // A form has closed.
    virtual void FormClosed(TForm &form) = 0;

    // Shows the main form and handles events until it closes; returns the exit status.
    virtual int Run(TForm &mainForm) = 0;
};
