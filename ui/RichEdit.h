// A multi-line text view whose lines the program fills.
#pragma once

#include "ui/ControlStrings.h"
#include "ui/Controls.h"

enum class TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

class TRichEdit : public TControl
{
public:
    TRichEdit(TForm &owner, std::string name);

    TControlStrings Lines;

    TScrollStyle ScrollBars() const { return scrollBars_; }
    void SetScrollBars(TScrollStyle scrollBars);

private:
    TScrollStyle scrollBars_ = TScrollStyle::ssNone;
};
