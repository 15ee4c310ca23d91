// A list of byte-string lines shown by a control (a rich edit's lines, a list item's sub-items):
// every change tells the control, which tells the backend.
#pragma once

#include "common/StringList.h"

#include <string>
#include <string_view>

class TControlStrings
{
public:
    // changed(owner) is called after every change. A function and its object rather than a
    // std::function: every row of a list has such lines, and a list may hold 100,000 rows.
    using TChanged = void (*)(void *owner);
    TControlStrings(TChanged changed, void *owner)
        : changed_(changed)
        , owner_(owner)
    {
    }
    TControlStrings(const TControlStrings &) = delete;
    TControlStrings &operator=(const TControlStrings &) = delete;

    int Count() const { return lines_.Count(); }
    bool Empty() const { return lines_.Empty(); }
    std::string_view operator[](int index) const { return lines_[index]; }
    void Set(int index, std::string_view line);

    int Add(std::string_view line);
    void Insert(int index, std::string_view line);
    void Delete(int index);
    void Clear();
    void Assign(const TStringList &lines);
    // Takes the lines over instead of copying them: a message's text is held once.
    void Assign(TStringList &&lines);
    void AddStrings(const TStringList &lines);
    void AddStrings(TStringList &&lines);

    // Every line followed by CR LF.
    std::string Text() const { return lines_.Text(); }
    void SetText(std::string_view text);

    const TStringList &Strings() const { return lines_; }

private:
    TStringList lines_;
    void Changed() { changed_(owner_); }

    TChanged changed_;
    void *owner_;
};
