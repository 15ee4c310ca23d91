// The header of a message or of one of its parts, one list entry per received line. A folded field
// takes several entries: its first line (name, colon, value) and its continuation lines, which begin
// with a space or a TAB. Lookups join the continuation lines; stores fold the new line at 78 columns.
#pragma once

#include "common/StringList.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

class TIdHeaderList : public TStringList
{
public:
    static constexpr std::string_view NameValueSeparator = ": ";
    static constexpr int FoldWidth = 78;

    // The characters before the line's first ":"; empty for a line without one or an index outside the list.
    std::string HeaderNameAt(int index) const;
    // Lowest index whose name equals `name` without regard to case; -1 when there is none.
    int FindHeader(std::string_view name) const;
    // FindHeader of every name at once: indexes[k] = FindHeader(names[k]). Reading a message looks
    // up some twenty fields; one pass over the lines finds them all.
    void FindHeaders(std::span<const std::string_view> names, std::span<int> indexes) const;
    // The value of the field that begins at the index, its continuation lines joined by single spaces;
    // empty for an index outside the list.
    std::string HeaderValueAt(int index) const;
    std::string HeaderValue(std::string_view name) const;
    // Replaces the first field with the name by the folded line "name: value", or removes it (and its
    // continuation lines) when the value is empty. Later fields of the same name stay.
    void StoreHeader(std::string_view name, std::string_view value);
    void DropContinuations(int index);
    // Folds the line and puts the pieces at index, index + 1, ..., replacing the line at index.
    void PutWrapped(std::string_view line, int index);
    static std::vector<std::string> WrapHeaderLine(std::string_view line);

private:
    bool IsContinuation(int index) const;
};

// Inserts breakText at the break opportunities of text so that lines stay within `width` columns where
// the text allows it. A break character (one of breakChars) ends the line it stands on; nothing is broken
// inside double quotes or between the two bytes of a double-byte character, and a breakText already in
// the text (outside quotes) is kept as a break of its own.
std::string WrapLine(std::string_view text, std::string_view breakText, std::string_view breakChars, int width);
