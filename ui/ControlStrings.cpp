/*
 * Wraps a string list so that every change made through it forwards to the list and then calls
 * Changed. The callers therefore learn of each edit without checking the list themselves.
 */
#include "ui/ControlStrings.h"

void TControlStrings::Set(int index, std::string_view line)
{
    lines_.Set(index, line);
    Changed();
}

int TControlStrings::Add(std::string_view line)
{
    int index = lines_.Add(line);
    Changed();
    return index;
}

void TControlStrings::Insert(int index, std::string_view line)
{
    lines_.Insert(index, line);
    Changed();
}

void TControlStrings::Delete(int index)
{
    lines_.Delete(index);
    Changed();
}

void TControlStrings::Clear()
{
    // Clearing a list that is already empty calls no Changed.
    if (lines_.Empty())
        return;
    lines_.Clear();
    Changed();
}

void TControlStrings::Assign(const TStringList &lines)
{
    lines_.Assign(lines);
    Changed();
}

void TControlStrings::Assign(TStringList &&lines)
{
    lines_.Assign(std::move(lines));
    Changed();
}

void TControlStrings::AddStrings(const TStringList &lines)
{
    lines_.AddStrings(lines);
    Changed();
}

void TControlStrings::AddStrings(TStringList &&lines)
{
    // When the list is empty, the moved list is taken over whole instead of being appended line by
    // line.
    if (lines_.Empty())
        lines_.Assign(std::move(lines));
    else
        lines_.AddStrings(lines);
    Changed();
}

void TControlStrings::SetText(std::string_view text)
{
    lines_.SetText(text);
    Changed();
}
