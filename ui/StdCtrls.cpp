/*
 * The setters report a change only when a value differs, so setting the same value again does not
 * notify the backend.
 */
#include "ui/StdCtrls.h"

#include <algorithm>

void TButton::SetCaption(std::string caption)
{
    if (caption_ == caption)
        return;
    caption_ = std::move(caption);
    Changed();
}

void TButton::Click()
{
    if (OnClick)
        OnClick(this);
}

void TLabel::SetCaption(std::string caption)
{
    if (caption_ == caption)
        return;
    caption_ = std::move(caption);
    Changed();
}

void TProgressBar::SetProgress(int min, int max, int position, std::string text)
{
    // The position is clamped only for a real range: 150 in 0..100 becomes 100. With max <= min
    // the position is kept as given.
    if (max > min)
        position = std::clamp(position, min, max);
    if (min == min_ && max == max_ && position == position_ && text == text_)
        return;
    min_ = min;
    max_ = max;
    position_ = position;
    text_ = std::move(text);
    Changed();
}

void TEdit::SetText(std::string text)
{
    if (text_ == text)
        return;
    text_ = std::move(text);
    Changed();
}
