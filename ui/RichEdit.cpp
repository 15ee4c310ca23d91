#include "ui/RichEdit.h"

TRichEdit::TRichEdit(TForm &owner, std::string name)
    : TControl(owner, std::move(name))
    , Lines([this] { Changed(); })
{
}

void TRichEdit::SetScrollBars(TScrollStyle scrollBars)
{
    scrollBars_ = scrollBars;
    Changed();
}
