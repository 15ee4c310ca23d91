// An ordered list of byte-string lines, the shape every line list of the reader takes.
//
// The lines are held back to back in one block of bytes, with the offset where each ends. A
// message's text is tens of thousands of short lines; as a string each, a line took its bytes again
// in string objects and heap blocks. A line is read as a std::string_view, valid until the list
// changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Bytes in one block of memory that grows with realloc. A large block grows where it is, its pages
// moved rather than copied, so a long text is collected without a second copy of it at every growth,
// as a std::string makes.
class TByteBlock
{
public:
    TByteBlock() = default;
    TByteBlock(const TByteBlock &other);
    TByteBlock(TByteBlock &&other) noexcept;
    TByteBlock &operator=(const TByteBlock &other);
    TByteBlock &operator=(TByteBlock &&other) noexcept;
    ~TByteBlock();

    std::size_t Size() const { return size_; }
    std::string_view View(std::size_t from, std::size_t to) const { return { data_ + from, to - from }; }
    // Replaces count bytes at position by bytes, which may lie in the block itself.
    void Replace(std::size_t position, std::size_t count, std::string_view bytes);
    void Append(std::string_view bytes);
    void Reserve(std::size_t capacity);
    // Empties the block and gives its memory back.
    void Clear();

private:
    char *data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// No virtual destructor: a list is never deleted through a pointer to a base, and a large list view
// holds one per row, where a table pointer each would add up.
class TStringList
{
public:
    TStringList() = default;
    ~TStringList() = default;
    TStringList(const TStringList &) = default;
    TStringList(TStringList &&) = default;
    TStringList &operator=(const TStringList &) = default;
    TStringList &operator=(TStringList &&) = default;
    TStringList(std::initializer_list<std::string_view> lines);

    int Count() const { return static_cast<int>(ends_.size()); }
    bool Empty() const { return ends_.empty(); }
    // The bytes of all lines together, without line ends.
    std::size_t Bytes() const { return text_.Size(); }
    // Raises std::out_of_range for an index outside the list.
    std::string_view operator[](int index) const;
    void Set(int index, std::string_view line);

    int Add(std::string_view line);
    void Insert(int index, std::string_view line);
    // Deletes count lines from index on. These raise std::out_of_range for lines outside the list.
    void Delete(int index, int count = 1);
    // Replaces count lines from index on (index may be Count()) by the lines of other.
    void Splice(int index, int count, const TStringList &other);
    // Empties the list and gives its memory back.
    void Clear();
    void Assign(const TStringList &other) { *this = other; }
    void Assign(TStringList &&other) { *this = std::move(other); }
    void AddStrings(const TStringList &other);
    int IndexOf(std::string_view line) const; // compared without regard to case; -1 when absent

    // Every line followed by CR LF.
    std::string Text() const;
    // Replaces the lines by the text split at CR LF, a lone CR or a lone LF; a final line end adds no line.
    void SetText(std::string_view text);

    // "name=value" entries: the value of the first entry whose name matches without regard to case.
    int IndexOfName(std::string_view name) const;
    std::string Values(std::string_view name) const;

    // A copy of the lines.
    std::vector<std::string> Lines() const;

    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;

        const_iterator() = default;
        std::string_view operator*() const { return list_->Line(static_cast<std::size_t>(index_)); }
        const_iterator &operator++()
        {
            ++index_;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++index_;
            return before;
        }
        bool operator==(const const_iterator &other) const = default;

    private:
        friend class TStringList;
        const_iterator(const TStringList *list, int index)
            : list_(list)
            , index_(index)
        {
        }
        const TStringList *list_ = nullptr;
        int index_ = 0;
    };
    const_iterator begin() const { return { this, 0 }; }
    const_iterator end() const { return { this, Count() }; }

    bool operator==(const TStringList &other) const;

private:
    std::size_t Start(std::size_t index) const { return index == 0 ? 0 : ends_[index - 1]; }
    std::string_view Line(std::size_t index) const { return text_.View(Start(index), ends_[index]); }
    std::size_t CheckedIndex(int index, int count, const char *operation) const;
    // Replaces count lines from index on by the lines bytes holds, which end at ends (offsets into
    // bytes): every change but Add.
    void ReplaceLines(std::size_t index, std::size_t count, std::string_view bytes, std::span<const std::size_t> ends);

    TByteBlock text_; // the lines back to back, without line ends
    std::vector<std::size_t> ends_; // where each line ends in text_
};
