// The text that the encoded-word decoder rewrites in place, and the searches over it that survive
// each rewrite. Decoding replaces words where the search stands, again and again on a long value; a
// flat copy would move the whole rest of the value each time, and a search that starts over would
// rescan it.
#pragma once

#include "common/IdGlobal.h"

#include <cstddef>
#include <string>
#include <string_view>

// Whether needle (upper-case) occurs at p of text, letters compared without regard to case. The
// decoder's searches are plain byte searches over the whole value: a double-byte search would stop
// at the NUL bytes that base64 padding leaves behind (so every word after a padded one stayed
// encoded) and would hide a word that directly follows a decoded Latin-1 byte; for valid Big5 text
// both searches agree, because "=" and "?" are never trail bytes.
template <class Text> bool MatchesAt(const Text &text, std::size_t p, std::string_view needle)
{
    for (std::size_t k = 0; k < needle.size(); ++k)
        if (UpCase(text[p + k]) != needle[k])
            return false;
    return true;
}

// A text with a gap at the last replacement. Replacements happen where the search stands and a
// decoded word is never longer than the word, so the gap only moves as far as the search does and
// never has to grow.
class GapText
{
public:
    explicit GapText(std::string_view value);

    std::size_t size() const { return buf_.size() - (gapEnd_ - gap_); }
    char operator[](std::size_t i) const { return i < gap_ ? buf_[i] : buf_[i + (gapEnd_ - gap_)]; }
    std::string Slice(std::size_t from, std::size_t length) const;
    // Replaces [at, at + length) with `with`.
    void Replace(std::size_t at, std::size_t length, std::string_view with);
    // The text as it now reads.
    std::string Take() &&;

private:
    void MoveGapTo(std::size_t at);

    std::string buf_;
    std::size_t gap_ = 0;
    std::size_t gapEnd_ = 0;
};

// The first occurrence of one needle (MatchesAt) in a GapText at or after a position, remembering
// the last answer: no occurrence starts in [from, found), and one starts at found (npos: none up to
// the end). Searches that start inside what is known return at once; a replacement keeps what it
// cannot have changed and rescans only the few positions whose window now reads replaced bytes.
class Finder
{
public:
    Finder(const GapText &text, std::string_view needle);

    std::size_t Find(std::size_t from);
    // Tells the finder that [at, at + length) of the text it searches was replaced by `inserted`
    // bytes; every replacement must be told.
    void Replaced(std::size_t at, std::size_t length, std::size_t inserted);

private:
    void Remember(std::size_t from, std::size_t found);
    // First start in [from, maxStart] where the needle occurs.
    std::size_t Scan(std::size_t from, std::size_t maxStart) const;

    const GapText &text_;
    std::string_view needle_;
    bool valid_ = false;
    std::size_t from_ = 0;
    std::size_t found_ = std::string::npos;
};
