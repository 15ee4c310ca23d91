/*
 * Implements a line list stored as one growing byte block plus the end offset of each line.
 * TByteBlock manages the block with realloc and free, growing exactly while small and by doubling
 * later, and its Replace splices bytes in place. Every edit of the list except Add goes through
 * ReplaceLines, which splices the bytes and then rewrites the offsets; Add appends to both
 * directly. A line runs from the previous line's end, or 0, to its own end.
 */
#include "common/StringList.h"

#include "common/IdGlobal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <utility>

namespace
{

// Up to these, a block and the list of line ends grow by what is added, not by doubling.
constexpr std::size_t kExactGrowthBytes = 256;
constexpr std::size_t kExactGrowthLines = 8;

} // namespace

TByteBlock::TByteBlock(const TByteBlock &other)
{
    // Reserves exactly the size, so a copy carries no spare room; an empty source leaves data_
    // null, since Reserve(0) does nothing.
    Reserve(other.size_);
    if (other.size_ > 0)
        std::memcpy(data_, other.data_, other.size_);
    size_ = other.size_;
}

TByteBlock::TByteBlock(TByteBlock &&other) noexcept
    : data_(std::exchange(other.data_, nullptr))
    , size_(std::exchange(other.size_, 0))
    , capacity_(std::exchange(other.capacity_, 0))
{
}

TByteBlock &TByteBlock::operator=(const TByteBlock &other)
{
    if (this != &other) {
        // Resetting the size and appending reuses this block's memory when it is large enough.
        size_ = 0;
        Append(other.View(0, other.size_));
    }
    return *this;
}

TByteBlock &TByteBlock::operator=(TByteBlock &&other) noexcept
{
    // The bytes held so far go at once, and the other block is left empty, as a list moved from is.
    if (this != &other) {
        std::free(data_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

TByteBlock::~TByteBlock() { std::free(data_); }

void TByteBlock::Reserve(std::size_t capacity)
{
    if (capacity <= capacity_)
        return;
    // realloc keeps the bytes, and when it fails the old block stays as it was, so the throw loses
    // nothing. Capacity never shrinks here.
    void *grown = std::realloc(data_, capacity);
    if (!grown)
        throw std::bad_alloc();
    data_ = static_cast<char *>(grown);
    capacity_ = capacity;
}

void TByteBlock::Replace(std::size_t position, std::size_t count, std::string_view bytes)
{
    // Bytes of the block itself move when it grows: they are copied first.
    if (!bytes.empty() && std::greater_equal<const char *>()(bytes.data(), data_)
        && std::less<const char *>()(bytes.data(), data_ + capacity_)) {
        const std::string copy(bytes);
        Replace(position, count, copy);
        return;
    }
    const std::size_t size = size_ - count + bytes.size();
    // A small block grows to fit, a large one doubles: a list of a few short lines (a row's
    // columns, of which a list may hold 100,000) then carries no room it will never use.
    if (size > capacity_)
        Reserve(capacity_ < kExactGrowthBytes ? size : std::max(size, capacity_ * 2));
    // Size 10, position 2, count 3 and five new bytes: the five tail bytes move from offset 5 to
    // 7, and the size becomes 12.
    const std::size_t tail = size_ - position - count;
    if (tail > 0 && count != bytes.size())
        std::memmove(data_ + position + bytes.size(), data_ + position + count, tail);
    if (!bytes.empty())
        std::memcpy(data_ + position, bytes.data(), bytes.size());
    size_ = size;
}

void TByteBlock::Append(std::string_view bytes)
{
    // A line at a time, for megabytes of text: what fits goes straight in.
    if (size_ + bytes.size() > capacity_) {
        Replace(size_, 0, bytes);
        return;
    }
    if (!bytes.empty())
        std::memcpy(data_ + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
}

void TByteBlock::Clear()
{
    std::free(std::exchange(data_, nullptr));
    size_ = capacity_ = 0;
}

TStringList::TStringList(std::initializer_list<std::string_view> lines)
{
    for (std::string_view line : lines)
        Add(line);
}

// count is passed in, so Insert can allow the index one past the last line.
std::size_t TStringList::CheckedIndex(int index, int count, const char *operation) const
{
    if (index < 0 || index >= count)
        throw std::out_of_range(operation);
    return static_cast<std::size_t>(index);
}

std::string_view TStringList::operator[](int index) const
{
    return Line(CheckedIndex(index, Count(), "TStringList::operator[]"));
}

void TStringList::ReplaceLines(
    std::size_t index, std::size_t count, std::string_view bytes, std::span<const std::size_t> ends)
{
    // Lines "ab", "cde", "f" end at 2, 5, 6. Set(1, "xy") has start 2 and replaced 3; the text
    // becomes "abxyf" and the ends become 2, 4, 5.
    const std::size_t start = Start(index);
    const std::size_t replaced = Start(index + count) - start;
    text_.Replace(start, replaced, bytes);
    // ends_ first gets as many entries as there will be lines, inserted or erased after the kept
    // ones; the new lines' offsets are then made absolute by adding start.
    if (ends.size() > count)
        ends_.insert(ends_.begin() + static_cast<std::ptrdiff_t>(index + count), ends.size() - count, 0);
    else
        ends_.erase(ends_.begin() + static_cast<std::ptrdiff_t>(index + ends.size()),
            ends_.begin() + static_cast<std::ptrdiff_t>(index + count));
    for (std::size_t k = 0; k < ends.size(); ++k)
        ends_[index + k] = start + ends[k];
    // The lines after them move by as many bytes as the text changed by.
    for (std::size_t i = index + ends.size(); i < ends_.size(); ++i)
        ends_[i] = ends_[i] - replaced + bytes.size();
}

void TStringList::Set(int index, std::string_view line)
{
    const std::size_t end = line.size();
    ReplaceLines(CheckedIndex(index, Count(), "TStringList::Set"), 1, line, { &end, 1 });
}

int TStringList::Add(std::string_view line)
{
    text_.Append(line);
    // While the list holds fewer than 8 lines, the vector grows by one entry, not by doubling.
    if (ends_.size() == ends_.capacity() && ends_.size() < kExactGrowthLines)
        ends_.reserve(ends_.size() + 1);
    // Each line's end is the total size right after its bytes.
    ends_.push_back(text_.Size());
    return Count() - 1;
}

void TStringList::Insert(int index, std::string_view line)
{
    const std::size_t end = line.size();
    ReplaceLines(CheckedIndex(index, Count() + 1, "TStringList::Insert"), 0, line, { &end, 1 });
}

void TStringList::Delete(int index, int count)
{
    // count > Count() - index also rejects an index past the end, since count is at least 0.
    if (index < 0 || count < 0 || count > Count() - index)
        throw std::out_of_range("TStringList::Delete");
    ReplaceLines(static_cast<std::size_t>(index), static_cast<std::size_t>(count), {}, {});
}

void TStringList::Splice(int index, int count, const TStringList &other)
{
    // Splicing a list into itself would change other's bytes and ends while ReplaceLines reads
    // them, so a copy is spliced instead.
    if (&other == this) {
        const TStringList copy(other);
        Splice(index, count, copy);
        return;
    }
    if (index < 0 || count < 0 || count > Count() - index)
        throw std::out_of_range("TStringList::Splice");
    ReplaceLines(static_cast<std::size_t>(index), static_cast<std::size_t>(count),
        other.text_.View(0, other.text_.Size()), other.ends_);
}

void TStringList::Clear()
{
    text_.Clear();
    ends_.clear();
    ends_.shrink_to_fit();
}

void TStringList::AddStrings(const TStringList &other) { Splice(Count(), 0, other); }

int TStringList::IndexOf(std::string_view line) const
{
    for (std::size_t i = 0; i < ends_.size(); ++i)
        if (SameText(Line(i), line))
            return static_cast<int>(i);
    return -1;
}

std::string TStringList::Text() const
{
    std::string text;
    text.reserve(text_.Size() + 2 * ends_.size());
    for (std::size_t i = 0; i < ends_.size(); ++i) {
        text += Line(i);
        text += "\r\n";
    }
    return text;
}

void TStringList::SetText(std::string_view text)
{
    Clear();
    // The lines together never exceed the text, so the block needs no further growth.
    text_.Reserve(text.size());
    std::size_t start = 0;
    const std::size_t n = text.size();
    while (start < n) {
        std::size_t i = start;
        while (i < n && text[i] != '\r' && text[i] != '\n')
            ++i;
        Add(text.substr(start, i - start));
        // CR LF counts as one line end, and a lone CR or LF as one each. a, CR LF, b, CR, c, LF
        // gives the lines a, b and c; CR LF CR LF gives two empty lines and no third.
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
    for (std::size_t i = 0; i < ends_.size(); ++i) {
        std::string_view line = Line(i);
        // Only the first = splits name from value; lines without one are skipped.
        std::size_t eq = line.find('=');
        if (eq != std::string_view::npos && SameText(line.substr(0, eq), name))
            return static_cast<int>(i);
    }
    return -1;
}

std::string TStringList::Values(std::string_view name) const
{
    int i = IndexOfName(name);
    // An absent name and an empty value both give an empty string.
    if (i < 0)
        return {};
    const std::string_view line = Line(static_cast<std::size_t>(i));
    return std::string(line.substr(line.find('=') + 1));
}

std::vector<std::string> TStringList::Lines() const
{
    std::vector<std::string> lines;
    lines.reserve(ends_.size());
    for (std::size_t i = 0; i < ends_.size(); ++i)
        lines.emplace_back(Line(i));
    return lines;
}

bool TStringList::operator==(const TStringList &other) const
{
    // Equal ends mean equal line lengths, so comparing the whole text settles it; unlike in
    // IndexOf, case counts.
    if (ends_ != other.ends_)
        return false;
    return text_.View(0, text_.Size()) == other.text_.View(0, other.text_.Size());
}
