/*
 * Holds text in one buffer with a movable gap, so a replacement no longer than what it replaces
 * moves only the gap and copies the new bytes instead of shifting the rest. Finder caches the
 * first occurrence of a needle at or after a start position. Told of each replacement through
 * Replaced, it rescans only around the edit.
 */
#include "coders/GapText.h"

#include <algorithm>
#include <cstring>

namespace
{

constexpr std::size_t npos = std::string::npos;

} // namespace

GapText::GapText(std::string_view value)
    : buf_(value)
{
}

std::string GapText::Slice(std::size_t from, std::size_t length) const
{
    std::string s;
    s.reserve(length);
    for (std::size_t i = from; i < from + length; ++i)
        s += (*this)[i];
    return s;
}

void GapText::Replace(std::size_t at, std::size_t length, std::string_view with)
{
    MoveGapTo(at);
    // Widening the gap swallows the replaced bytes. Replacing 11 bytes at 0 with "a" leaves the
    // one new byte followed by a gap 10 bytes longer than before.
    gapEnd_ += length;
    if (with.size() > gapEnd_ - gap_) {
        // Not reached with the decoders as they are; kept so that the buffer stays sound if a
        // decoder ever produced more than it consumed.
        buf_ = buf_.substr(0, gap_) + std::string(with) + buf_.substr(gapEnd_);
        gap_ += with.size();
        gapEnd_ = gap_;
        return;
    }
    std::memcpy(buf_.data() + gap_, with.data(), with.size());
    gap_ += with.size();
}

std::string GapText::Take() &&
{
    buf_.erase(gap_, gapEnd_ - gap_);
    return std::move(buf_);
}

void GapText::MoveGapTo(std::size_t at)
{
    const std::size_t gapLength = gapEnd_ - gap_;
    // Only the bytes between the old and new place move. A gap at 10..14 moved to 6 carries bytes
    // 6..9 to 10..13 and leaves the gap at 6..10.
    if (at < gap_)
        std::memmove(buf_.data() + at + gapLength, buf_.data() + at, gap_ - at);
    else if (at > gap_)
        std::memmove(buf_.data() + gap_, buf_.data() + gapEnd_, at - gap_);
    gap_ = at;
    gapEnd_ = at + gapLength;
}

Finder::Finder(const GapText &text, std::string_view needle)
    : text_(text)
    , needle_(needle)
{
}

std::size_t Finder::Find(std::size_t x)
{
    if (!valid_) {
        Remember(x, Scan(x, npos));
    } else if (x >= from_) {
        // At or after from_ with no occurrence cached, none can start later either. A cached
        // occurrence below x forces a fresh scan from x.
        if (found_ != npos && x > found_)
            Remember(x, Scan(x, npos));
    } else {
        // Only starts from x up to from_ - 1 are unknown. If none is there, the cached answer
        // still holds.
        std::size_t r = Scan(x, from_ - 1);
        Remember(x, r != npos ? r : found_);
    }
    return found_;
}

void Finder::Replaced(std::size_t at, std::size_t length, std::size_t inserted)
{
    if (!valid_)
        return;
    const std::size_t last = at + length - 1;
    const std::size_t n = needle_.size();
    if (last < from_) {
        from_ = from_ - length + inserted;
        if (found_ != npos)
            found_ = found_ - length + inserted;
        return;
    }
    if (found_ != npos && at > found_ + n - 1)
        return;
    if (at < from_) {
        valid_ = false;
        return;
    }
    // New occurrences can start only where they would touch the inserted bytes: from n - 1 before
    // at up to the last inserted byte, and never below from_.
    const std::size_t lo = std::max(from_, at + 1 >= n ? at + 1 - n : 0);
    if (at + inserted > 0) {
        std::size_t r = Scan(lo, at + inserted - 1);
        if (r != npos) {
            found_ = r;
            return;
        }
    }
    if (found_ == npos)
        return;
    if (found_ > last)
        found_ = found_ - length + inserted;
    else
        found_ = Scan(at + inserted, npos); // the known occurrence was inside the replaced word
}

void Finder::Remember(std::size_t from, std::size_t found)
{
    valid_ = true;
    from_ = from;
    found_ = found;
}

std::size_t Finder::Scan(std::size_t from, std::size_t maxStart) const
{
    const std::size_t size = text_.size();
    if (needle_.size() > size)
        return npos;
    const std::size_t end = std::min(maxStart, size - needle_.size());
    if (from > end)
        return npos;
    for (std::size_t p = from; p <= end; ++p)
        if (text_[p] == needle_[0] && MatchesAt(text_, p, needle_))
            return p;
    return npos;
}
