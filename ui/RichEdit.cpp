/*
 * Every change to Lines is reported as a change of the edit control itself.
 */
#include "ui/RichEdit.h"

TRichEdit::TRichEdit(TForm &owner, std::string name)
    : TControl(owner, std::move(name))
    , Lines([](void *edit) { static_cast<TRichEdit *>(edit)->Changed(); }, this)
{
}

void TRichEdit::SetScrollBars(TScrollStyle scrollBars)
{
    scrollBars_ = scrollBars;
    Changed();
}
