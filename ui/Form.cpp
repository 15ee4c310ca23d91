/*
 * A form's settings and its one-command-at-a-time rule. The setters store the value and report the
 * form through Changed. Resizing goes through SetClientSize, which keeps the frame's size and
 * re-anchors the controls. Command wraps handlers so that only one runs at a time. Close and
 * StopCommand act on that running command through the commandRunning_, closeRequested_,
 * stopRequested_ and closed_ flags, and FinishClose is the one step that marks the form closed.
 */
#include "ui/Form.h"

#include "ui/Application.h"

#include <algorithm>

TForm::TForm() = default;

TForm::~TForm() { Application().Destroyed(*this); }

void TForm::SetCaption(std::string caption)
{
    caption_ = std::move(caption);
    Changed();
}

void TForm::SetInitialBounds(const TBounds &outer, int clientWidth, int clientHeight)
{
    bounds_ = outer;
    clientWidth_ = clientWidth;
    clientHeight_ = clientHeight;
    Changed();
}

void TForm::SetBounds(int left, int top, int width, int height)
{
    bounds_.Left = left;
    bounds_.Top = top;
    // The frame (outer size minus client size) stays the same. Example: client 400 inside outer
    // 416, asked for outer 516, gives client 400+516-416 = 500.
    SetClientSize(
        std::max(0, clientWidth_ + width - bounds_.Width), std::max(0, clientHeight_ + height - bounds_.Height));
}

void TForm::SetClientSize(int width, int height)
{
    if (width == clientWidth_ && height == clientHeight_)
        return;
    bounds_.Width += width - clientWidth_;
    bounds_.Height += height - clientHeight_;
    clientWidth_ = width;
    clientHeight_ = height;
    // Each control reports its own change before the form reports itself.
    for (TControl *control : controls_)
        control->AnchorTo(width, height);
    Changed();
}

void TForm::SetWindowState(TWindowState state)
{
    windowState_ = state;
    Changed();
}

void TForm::SetColor(TColor color)
{
    color_ = color;
    Changed();
}

void TForm::SetFont(const TFont &font)
{
    font_ = font;
    Changed();
}

TControl *TForm::FindControl(const std::string &name) const
{
    auto it = std::find_if(controls_.begin(), controls_.end(), [&](TControl *c) { return c->Name() == name; });
    return it == controls_.end() ? nullptr : *it;
}

TNotifyEvent TForm::Command(TNotifyEvent handler)
{
    return [this, handler = std::move(handler)](TObject *sender) {
        // A closing or closed form starts no new command, and quietly ignores the request; only a
        // clash with a running command is reported to the user.
        if (commandRunning_ || closeRequested_ || closed_) {
            if (commandRunning_)
                CommandRefused(sender);
            return;
        }
        commandRunning_ = true;
        stopRequested_ = false;
        try {
            handler(sender);
        } catch (...) {
            commandRunning_ = false;
            // The error of a command ended by a close is the close's doing, not news to the user.
            if (closeRequested_) {
                FinishClose();
                return;
            }
            // Nor is that of one the user stopped.
            if (stopRequested_)
                return;
            // Any other error reaches the caller with the guard already cleared, so the next
            // command can run.
            throw;
        }
        commandRunning_ = false;
        if (closeRequested_)
            FinishClose();
    };
}

void TForm::Close()
{
    if (closed_ || closeRequested_)
        return;
    closeRequested_ = true;
    if (commandRunning_) {
        AbortCommand();
        return;
    }
    // With no command running there is nothing to wait for, so the form closes at once.
    FinishClose();
}

void TForm::StopCommand()
{
    if (!commandRunning_ || stopRequested_)
        return;
    stopRequested_ = true;
    AbortCommand();
}

void TForm::FinishClose()
{
    closed_ = true;
    Application().FormClosed(*this);
}

void TForm::InsertControl(TControl &control) { controls_.push_back(&control); }

void TForm::RemoveControl(TControl &control) { std::erase(controls_, &control); }

void TForm::Changed() { Application().Changed(*this); }
