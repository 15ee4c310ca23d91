#include "ui/ControlStrings.h"

void TControlStrings::Set(int index, std::string_view line)
{
    lines_.Set(index, line);
    changed_();
}

int TControlStrings::Add(std::string_view line)
{
    int index = lines_.Add(line);
    changed_();
    return index;
}

void TControlStrings::Insert(int index, std::string_view line)
{
    lines_.Insert(index, line);
    changed_();
}

void TControlStrings::Delete(int index)
{
    lines_.Delete(index);
    changed_();
}

void TControlStrings::Clear()
{
    if (lines_.Empty())
        return;
    lines_.Clear();
    changed_();
}

void TControlStrings::Assign(const TStringList &lines)
{
    lines_.Assign(lines);
    changed_();
}

void TControlStrings::Assign(TStringList &&lines)
{
    lines_.Assign(std::move(lines));
    changed_();
}

void TControlStrings::AddStrings(const TStringList &lines)
{
    lines_.AddStrings(lines);
    changed_();
}

void TControlStrings::AddStrings(TStringList &&lines)
{
    if (lines_.Empty())
        lines_.Assign(std::move(lines));
    else
        lines_.AddStrings(lines);
    changed_();
}

void TControlStrings::SetText(std::string_view text)
{
    lines_.SetText(text);
    changed_();
}
