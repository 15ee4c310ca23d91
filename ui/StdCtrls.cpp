#include "ui/StdCtrls.h"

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

void TEdit::SetText(std::string text)
{
    if (text_ == text)
        return;
    text_ = std::move(text);
    Changed();
}
