#include "message/IdHeaderList.h"

#include "common/IdGlobal.h"
#include "os/CodePage.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace
{

std::string_view NameOf(std::string_view line)
{
    int colon = TextPos(":", line);
    return colon == 0 ? std::string_view() : line.substr(0, static_cast<std::size_t>(colon - 1));
}

bool StartsContinuation(std::string_view line) { return !line.empty() && (line[0] == ' ' || line[0] == '\t'); }

// Trims both ends of s in place. Joining continuation lines trims the value built so far each time;
// doing that by copying would make a field of many short continuation lines quadratic.
void TrimInPlace(std::string &s)
{
    std::string_view trimmedRight = TrimRightView(s);
    s.resize(trimmedRight.size());
    std::size_t lead = s.size() - TrimLeftView(s).size();
    if (lead > 0)
        s.erase(0, lead);
}

// ASCII bytes without a colon or NUL.
bool IsPlainName(std::string_view name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte != 0 && byte < 0x80 && c != ':';
    });
}

bool IsOneOf(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }

} // namespace

std::string TIdHeaderList::HeaderNameAt(int index) const
{
    if (index < 0 || index >= Count())
        return {};
    return std::string(NameOf((*this)[index]));
}

int TIdHeaderList::FindHeader(std::string_view name) const
{
    // A name of ASCII bytes without a colon or NUL matches exactly the lines that begin with it (in any
    // case) followed by a colon: such a prefix holds no lead byte and no colon, so that colon is
    // the line's first. The test reads a few bytes of the line instead of searching it for its
    // colon, which for every lookup of every field was most of what reading a header cost.
    const bool plainName = IsPlainName(name);
    for (int i = 0; i < Count(); ++i) {
        const std::string_view line = (*this)[i];
        if (plainName) {
            if (line.size() > name.size() && line[name.size()] == ':' && SameText(line.substr(0, name.size()), name))
                return i;
        } else if (SameText(NameOf(line), name)) {
            return i;
        }
    }
    return -1;
}

void TIdHeaderList::FindHeaders(std::span<const std::string_view> names, std::span<int> indexes) const
{
    // Only a line whose first colon ends a plain name can match one: then its first colon is where
    // the name ends (see FindHeader), so one search per line serves every plain name, and only the
    // names of that length need comparing. Other names (and any a mask does not hold) are looked up
    // one by one.
    constexpr std::size_t kMaxNames = 64;
    constexpr std::size_t kMaxLength = 32;
    std::uint64_t open = 0; // a bit for each name of the pass not found yet
    std::uint64_t byLength[kMaxLength] = {}; // the names of the pass by their length
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (k < kMaxNames && names[k].size() < kMaxLength && IsPlainName(names[k])) {
            indexes[k] = -1;
            open |= std::uint64_t { 1 } << k;
            byLength[names[k].size()] |= std::uint64_t { 1 } << k;
        } else {
            indexes[k] = FindHeader(names[k]);
        }
    }
    for (int i = 0; i < Count() && open != 0; ++i) {
        const std::string_view line = (*this)[i];
        const std::size_t colon = line.find(':');
        if (colon >= kMaxLength)
            continue;
        const std::string_view name = line.substr(0, colon);
        for (std::uint64_t left = byLength[colon] & open; left != 0; left &= left - 1) {
            const auto k = static_cast<std::size_t>(std::countr_zero(left));
            if (SameText(name, names[k])) {
                indexes[k] = i;
                open &= ~(std::uint64_t { 1 } << k);
            }
        }
    }
}

bool TIdHeaderList::IsContinuation(int index) const
{
    return index >= 0 && index < Count() && StartsContinuation((*this)[index]);
}

std::string TIdHeaderList::HeaderValueAt(int index) const
{
    if (index < 0 || index >= Count())
        return {};
    const std::string_view line = (*this)[index];
    // The value starts after the name and its colon; a line without a colon has the empty name, so its
    // value is everything after the first character.
    std::size_t start = NameOf(line).size() + 1;
    std::string value(start < line.size() ? line.substr(start) : std::string_view());
    for (int next = index + 1; IsContinuation(next); ++next) {
        TrimInPlace(value);
        value += ' ';
        value += TrimView((*this)[next]);
    }
    TrimInPlace(value);
    return value;
}

std::string TIdHeaderList::HeaderValue(std::string_view name) const { return HeaderValueAt(FindHeader(name)); }

void TIdHeaderList::StoreHeader(std::string_view name, std::string_view value)
{
    int index = FindHeader(name);
    if (!value.empty()) {
        if (index == -1)
            index = Add(std::string());
        DropContinuations(index);
        std::string line(name);
        line += NameValueSeparator;
        line += value;
        PutWrapped(line, index);
    } else if (index != -1) {
        DropContinuations(index);
        Delete(index);
    }
}

void TIdHeaderList::DropContinuations(int index)
{
    if (index < 0 || index >= Count())
        return;
    int first = index + 1;
    int end = first;
    while (IsContinuation(end))
        ++end;
    Delete(first, end - first);
}

void TIdHeaderList::PutWrapped(std::string_view line, int index)
{
    TStringList pieces;
    for (const std::string &piece : WrapHeaderLine(line))
        pieces.Add(piece);
    if (pieces.Empty())
        pieces.Add({});
    // Outside the list there is no line to replace: the pieces go to the end.
    if (index < 0 || index >= Count())
        AddStrings(pieces);
    else
        Splice(index, 1, pieces);
}

std::vector<std::string> TIdHeaderList::WrapHeaderLine(std::string_view line)
{
    std::string text = WrapLine(line, "\r\n ", "\t ,", FoldWidth);
    std::vector<std::string> pieces;
    std::string_view rest(text);
    while (!rest.empty())
        pieces.emplace_back(TrimRightView(CutToken(rest, "\r\n")));
    return pieces;
}

// A scan in columns: breakPos remembers the last place where the line may end (just after a break
// character), and once the column passes the width the text up to there becomes one output line.
// Positions count from 1 as in the folding rules; text[p] is written At(p).
std::string WrapLine(std::string_view text, std::string_view breakText, std::string_view breakChars, int width)
{
    const int length = static_cast<int>(text.size());
    auto At = [&](int p) { return text[static_cast<std::size_t>(p - 1)]; };
    auto Slice = [&](int from, int to) {
        return text.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1));
    };
    std::string result;
    result.reserve(text.size() + text.size() / 16);
    int pos = 1;
    int col = 1;
    int linePos = 1;
    int breakPos = 0;
    bool quoted = false;
    bool existingBreak = false;
    while (pos <= length) {
        const char c = At(pos);
        if (os::IsLeadByte(static_cast<std::uint8_t>(c))) {
            // The trail byte goes with its lead byte and is never a break opportunity.
            ++pos;
            ++col;
        } else if (!breakText.empty() && c == breakText[0]) {
            if (!quoted) {
                existingBreak = SameText(text.substr(static_cast<std::size_t>(pos - 1), breakText.size()), breakText);
                if (existingBreak) {
                    pos += static_cast<int>(breakText.size()) - 1;
                    breakPos = pos;
                }
            }
        } else if (!quoted && IsOneOf(c, breakChars)) {
            breakPos = pos;
        } else if (c == '"') {
            quoted = !quoted;
        }
        ++pos;
        ++col;
        if (quoted)
            continue;
        if (existingBreak || (col > width && breakPos > linePos)) {
            col = pos - breakPos;
            result += Slice(linePos, breakPos);
            if (c != '"') {
                while (pos <= length && (IsOneOf(At(pos), breakChars) || At(pos) == '\r' || At(pos) == '\n'))
                    ++pos;
            }
            if (!existingBreak && pos < length)
                result += breakText;
            linePos = breakPos + 1;
            existingBreak = false;
        }
    }
    if (linePos <= length)
        result += Slice(linePos, length);
    return result;
}
