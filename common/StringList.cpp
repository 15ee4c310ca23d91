#include "common/StringList.h"

#include "common/IdGlobal.h"

#include <stdexcept>

int TStringList::Add(std::string line)
{
    lines_.push_back(std::move(line));
    return Count() - 1;
}

void TStringList::Insert(int index, std::string line)
{
    if (index < 0 || index > Count())
        throw std::out_of_range("TStringList::Insert");
    lines_.insert(lines_.begin() + index, std::move(line));
}

void TStringList::Delete(int index)
{
    if (index < 0 || index >= Count())
        throw std::out_of_range("TStringList::Delete");
    lines_.erase(lines_.begin() + index);
}

void TStringList::AddStrings(const TStringList &other)
{
    lines_.insert(lines_.end(), other.lines_.begin(), other.lines_.end());
}

int TStringList::IndexOf(std::string_view line) const
{
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (SameText(lines_[i], line))
            return static_cast<int>(i);
    return -1;
}

std::string TStringList::Text() const
{
    std::size_t size = 0;
    for (const auto &line : lines_)
        size += line.size() + 2;
    std::string text;
    text.reserve(size);
    for (const auto &line : lines_) {
        text += line;
        text += "\r\n";
    }
    return text;
}

void TStringList::SetText(std::string_view text)
{
    lines_.clear();
    std::size_t start = 0;
    const std::size_t n = text.size();
    while (start < n) {
        std::size_t i = start;
        while (i < n && text[i] != '\r' && text[i] != '\n')
            ++i;
        lines_.emplace_back(text.substr(start, i - start));
        if (i < n && text[i] == '\r') {
            ++i;
            if (i < n && text[i] == '\n')
                ++i;
        } else if (i < n) {
            ++i;
        }
        start = i;
    }
}

int TStringList::IndexOfName(std::string_view name) const
{
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        std::string_view line = lines_[i];
        std::size_t eq = line.find('=');
        if (eq != std::string_view::npos && SameText(line.substr(0, eq), name))
            return static_cast<int>(i);
    }
    return -1;
}

std::string TStringList::Values(std::string_view name) const
{
    int i = IndexOfName(name);
    if (i < 0)
        return {};
    const std::string &line = lines_[static_cast<std::size_t>(i)];
    return line.substr(line.find('=') + 1);
}
