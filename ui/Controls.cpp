/*
 * A control's setters store the new value and, where something shown has changed, report the
 * control to the application through Changed. A control joins its form when built, and leaves both
 * the form and the application's records when destroyed. The form calls AnchorTo whenever its
 * client area is resized.
 */
#include "ui/Controls.h"

#include "ui/Application.h"
#include "ui/Form.h"

#include <algorithm>

TControl::TControl(TForm &owner, std::string name)
    : owner_(owner)
    , name_(std::move(name))
{
    owner_.InsertControl(*this);
}

TControl::~TControl()
{
    owner_.RemoveControl(*this);
    Application().Destroyed(*this);
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    // Recording the form's client size with the bounds makes them the base for later anchoring.
    // Example: bounds 10,10,100,20 set at client width 400, then the client grows to 500; a
    // control anchored left and right gets width 100+100 = 200.
    anchorBounds_ = { left, top, width, height };
    anchorClientWidth_ = owner_.ClientWidth();
    anchorClientHeight_ = owner_.ClientHeight();
    if (bounds_ == anchorBounds_)
        return;
    bounds_ = anchorBounds_;
    Changed();
}

void TControl::AnchorTo(int clientWidth, int clientHeight)
{
    // Measured from the bounds the program set, not from the last resize, so that shrinking the
    // window below a control's width and growing it back restores the control exactly.
    int dx = clientWidth - anchorClientWidth_;
    int dy = clientHeight - anchorClientHeight_;
    TBounds b = anchorBounds_;
    if (anchors_.akRight) {
        if (anchors_.akLeft)
            b.Width = std::max(0, b.Width + dx);
        else
            b.Left += dx;
    }
    if (anchors_.akBottom) {
        if (anchors_.akTop)
            b.Height = std::max(0, b.Height + dy);
        else
            b.Top += dy;
    }
    if (b == bounds_)
        return;
    bounds_ = b;
    Changed();
}

void TControl::SetVisible(bool visible)
{
    if (visible_ == visible)
        return;
    visible_ = visible;
    Changed();
}

void TControl::SetAnchors(const TAnchors &anchors) { anchors_ = anchors; }

void TControl::SetFont(const TFont &font)
{
    font_ = font;
    Changed();
}

// A control without its own font follows the form's font, including later changes to it.
const TFont &TControl::Font() const { return font_ ? *font_ : owner_.Font(); }

void TControl::SetTabOrder(int tabOrder)
{
    tabOrder_ = tabOrder;
    Changed();
}

void TControl::Changed() { Application().Changed(*this); }
