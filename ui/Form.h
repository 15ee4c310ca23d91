// A window of the control model: its own settings, its controls, and the rule that one command at
// a time runs in it.
#pragma once

#include "ui/Controls.h"

#include <vector>

enum class TWindowState { wsNormal, wsMinimized, wsMaximized };

// The system button-face colour, the only colour a form here uses.
enum class TColor { clBtnFace, clWindow };

class TForm : public TObject
{
public:
    TForm();
    ~TForm() override;

    const std::string &Caption() const { return caption_; }
    void SetCaption(std::string caption);

    // Outer bounds, frame included.
    const TBounds &Bounds() const { return bounds_; }
    // The window as it is created: its outer bounds and the client size they leave inside the frame.
    void SetInitialBounds(const TBounds &outer, int clientWidth, int clientHeight);
    // Moves or resizes the window; the frame keeps its size.
    void SetBounds(int left, int top, int width, int height);
    int ClientWidth() const { return clientWidth_; }
    int ClientHeight() const { return clientHeight_; }
    // The client area's size; the outer size follows by the same amount, and anchored controls
    // move or stretch with it.
    void SetClientSize(int width, int height);

    TWindowState WindowState() const { return windowState_; }
    void SetWindowState(TWindowState state);

    TColor Color() const { return color_; }
    void SetColor(TColor color);

    const TFont &Font() const { return font_; }
    void SetFont(const TFont &font);

    int PixelsPerInch() const { return pixelsPerInch_; }
    void SetPixelsPerInch(int pixelsPerInch) { pixelsPerInch_ = pixelsPerInch; }

    // The controls in creation order.
    const std::vector<TControl *> &Controls() const { return controls_; }
    TControl *FindControl(const std::string &name) const;

    // Wraps a handler as a command. The window keeps handling input while a command waits on the
    // network, so a second command could start inside the first one and interleave with it on the
    // one connection. A command started while another runs is refused (CommandRefused) instead.
    TNotifyEvent Command(TNotifyEvent handler);
    bool CommandRunning() const { return commandRunning_; }

    // Closes the form. While a command runs, the close waits for it: AbortCommand lets the command
    // end soon, the command's error is then not reported, and the form closes as it ends.
    void Close();
    bool Closed() const { return closed_; }

    // Ends the running command soon (AbortCommand), as the user asked: its error is then not
    // reported, and the form stays open. Nothing when no command runs.
    void StopCommand();

protected:
    // Makes a waiting command end soon, for a close that waits on it.
    virtual void AbortCommand() { }
    // Tells the user that a command was refused because another one runs.
    virtual void CommandRefused(TObject *sender) { (void)sender; }

private:
    friend class TControl;
    void InsertControl(TControl &control);
    void RemoveControl(TControl &control);
    void Changed();
    void FinishClose();

    std::string caption_;
    TBounds bounds_;
    int clientWidth_ = 0;
    int clientHeight_ = 0;
    TWindowState windowState_ = TWindowState::wsNormal;
    TColor color_ = TColor::clBtnFace;
    TFont font_ { "MS Sans Serif", -11, TFontCharset::DEFAULT_CHARSET };
    int pixelsPerInch_ = 96;
    std::vector<TControl *> controls_;
    bool commandRunning_ = false;
    bool closeRequested_ = false;
    bool stopRequested_ = false;
    bool closed_ = false;
};
