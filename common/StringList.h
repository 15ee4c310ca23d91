// An ordered list of byte-string lines, the shape every line list of the reader takes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TStringList
{
public:
    TStringList() = default;
    virtual ~TStringList() = default;
    TStringList(const TStringList &) = default;
    TStringList &operator=(const TStringList &) = default;
    TStringList(std::initializer_list<std::string> lines)
        : lines_(lines)
    {
    }

    int Count() const { return static_cast<int>(lines_.size()); }
    bool Empty() const { return lines_.empty(); }
    const std::string &operator[](int index) const { return lines_.at(static_cast<std::size_t>(index)); }
    std::string &operator[](int index) { return lines_.at(static_cast<std::size_t>(index)); }

    int Add(std::string line);
    void Insert(int index, std::string line);
    void Delete(int index);
    void Clear() { lines_.clear(); }
    void Assign(const TStringList &other) { lines_ = other.lines_; }
    void AddStrings(const TStringList &other);
    int IndexOf(std::string_view line) const; // compared without regard to case; -1 when absent

    // Every line followed by CR LF.
    std::string Text() const;
    // Replaces the lines by the text split at CR LF, a lone CR or a lone LF; a final line end adds no line.
    void SetText(std::string_view text);

    // "name=value" entries: the value of the first entry whose name matches without regard to case.
    int IndexOfName(std::string_view name) const;
    std::string Values(std::string_view name) const;

    const std::vector<std::string> &Lines() const { return lines_; }
    std::vector<std::string>::const_iterator begin() const { return lines_.begin(); }
    std::vector<std::string>::const_iterator end() const { return lines_.end(); }

    bool operator==(const TStringList &other) const { return lines_ == other.lines_; }

private:
    std::vector<std::string> lines_;
};
