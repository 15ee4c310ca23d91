#include "message/HtmlInput.h"

#include <algorithm>
#include <cstring>
#include <libxml/HTMLparser.h>

namespace
{

// What one call hands to the parser at most: small, so that the open elements are looked at often,
// and still far more than any of the parser's look-aheads needs.
constexpr std::size_t kPiece = 1024;
// Open elements the parser may look through, per byte of the document, before the rest goes flat.
constexpr std::uint64_t kWorkPerByte = 4;
constexpr std::uint64_t kWorkAtLeast = 1 << 16;
// The parser reads at most this many characters of a name; the rest is a name of its own.
constexpr std::size_t kNameLength = 100;
// Longer than the name of any character reference the parser knows.
constexpr std::size_t kLongestReference = 16;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// The first character of an end tag's or an attribute's name, as the parser reads names.
bool IsNameStart(char c) { return IsLetter(c) || c == '_' || c == ':' || c == '.'; }
bool IsNameChar(char c) { return IsNameStart(c) || IsDigit(c) || c == '-'; }
// The first character of a processing instruction's target.
bool IsTargetStart(char c) { return IsLetter(c) || c == '_' || c == ':' || static_cast<unsigned char>(c) >= 0x80; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether text holds lower (in lower case) at position at, in any case.
bool HoldsNoCase(std::string_view text, std::size_t at, std::string_view lower)
{
    if (at > text.size() || text.size() - at < lower.size())
        return false;
    for (std::size_t i = 0; i < lower.size(); ++i)
        if (Lower(text[at + i]) != lower[i])
            return false;
    return true;
}

bool MayBeImplied(std::string_view name)
{
    // The parser opens these itself: "html", "head" and "body" around content that lacks them,
    // "p" around text that stands directly in the body.
    return name == "html" || name == "head" || name == "body" || name == "p";
}

bool IsRawText(std::string_view name) { return name == "script" || name == "style"; }

// Start tags that close a script or a style where the parser looks for an end tag.
bool ClosesRawText(std::string_view raw, std::string_view name)
{
    return raw == "style" ? name == "body" || name == "frameset" : name == "noscript";
}

} // namespace

bool IsHtmlBlock(std::string_view name)
{
    // By length first: every tag of the document comes here, most of them no block.
    switch (name.size()) {
    case 1:
        return name == "p";
    case 2:
        return name == "dd" || name == "dl" || name == "dt" || name == "hr" || name == "li" || name == "ol"
            || name == "tr" || name == "ul" || (name[0] == 'h' && name[1] >= '1' && name[1] <= '6');
    case 3:
        return name == "div" || name == "nav" || name == "pre";
    case 4:
        return name == "form" || name == "main";
    case 5:
        return name == "aside" || name == "table" || name == "tbody" || name == "thead" || name == "tfoot";
    case 6:
        return name == "center" || name == "figure" || name == "footer" || name == "header";
    case 7:
        return name == "address" || name == "article" || name == "section";
    case 8:
        return name == "fieldset";
    case 10:
        return name == "blockquote";
    default:
        return false;
    }
}

void THtmlOpenElements::Push(std::string_view name)
{
    Positions::value_type &entry = *positions_.try_emplace(std::string(name)).first;
    entry.second.push_back(static_cast<std::uint32_t>(stack_.size()));
    stack_.push_back(&entry);
}

void THtmlOpenElements::Pop()
{
    if (stack_.empty())
        return;
    stack_.back()->second.pop_back();
    stack_.pop_back();
}

std::size_t THtmlOpenElements::DistanceTo(std::string_view name) const
{
    const auto found = positions_.find(std::string(name));
    if (found == positions_.end() || found->second.empty())
        return 0;
    return stack_.size() - found->second.back();
}

struct THtmlInput::Token {
    enum Kind {
        kLess, // a "<" that begins nothing: a character
        kSkipped, // a comment, a document type, a processing instruction: no text
        kStartTag,
        kEndTag,
    } kind;
    std::size_t end; // one past its last byte
    std::string name = {}; // a tag's, in lower case
    bool selfClosing = false; // "<br/>"
};

THtmlInput::THtmlInput(std::string_view html, const THtmlOpenElements &open)
    : html_(html)
    , open_(open)
    , budget_(kWorkAtLeast + kWorkPerByte * html.size())
{
}

// The token that begins with the "<" at at, as the parser reads it.
THtmlInput::Token THtmlInput::Scan(std::size_t at) const
{
    const std::size_t size = html_.size();
    // A tag ends after its ">"; a NUL byte ends it too, before the NUL.
    const auto tagEnd = [&](std::size_t from) {
        const std::size_t stop = html_.find_first_of(std::string_view(">\0", 2), from);
        return stop == std::string_view::npos ? size : stop + (html_[stop] == '>');
    };
    const auto readName = [&](std::size_t &i, std::string &name) {
        while (i < size && IsNameChar(html_[i]) && name.size() < kNameLength)
            name += Lower(html_[i++]);
    };
    const char next = at + 1 < size ? html_[at + 1] : '\0';
    if (next == '!') {
        if (html_.compare(at, 4, "<!--") == 0) {
            // Up to "-->" or "--!>", else to the end of the document.
            for (std::size_t dashes = html_.find("--", at + 4); dashes != std::string_view::npos;
                 dashes = html_.find("--", dashes + 1)) {
                if (html_.compare(dashes + 2, 1, ">") == 0)
                    return { Token::kSkipped, dashes + 3 };
                if (html_.compare(dashes + 2, 2, "!>") == 0)
                    return { Token::kSkipped, dashes + 4 };
            }
            return { Token::kSkipped, size };
        }
        if (HoldsNoCase(html_, at + 2, "doctype")) {
            // A name, then the quoted identifiers after "PUBLIC" or "SYSTEM", then up to ">".
            std::size_t i = at + 9;
            const auto blanks = [&] {
                while (i < size && IsBlank(html_[i]))
                    ++i;
            };
            const auto literal = [&] {
                blanks();
                if (i < size && (html_[i] == '"' || html_[i] == '\'')) {
                    const std::size_t close = html_.find(html_[i], i + 1);
                    i = close == std::string_view::npos ? size : close + 1;
                }
            };
            blanks();
            while (i < size && (IsNameChar(html_[i]) || static_cast<unsigned char>(html_[i]) >= 0x80))
                ++i;
            blanks();
            if (HoldsNoCase(html_, i, "public")) {
                i += 6;
                literal();
                literal();
            } else if (HoldsNoCase(html_, i, "system")) {
                i += 6;
                literal();
            }
            const std::size_t close = html_.find('>', i);
            return { Token::kSkipped, close == std::string_view::npos ? size : close + 1 };
        }
        return { Token::kLess, at + 1 };
    }
    if (next == '?') {
        // The parser reads "<?" and a target up to the next ">"; without them it drops "<?".
        if (at + 2 >= size || !IsTargetStart(html_[at + 2]))
            return { Token::kSkipped, std::min(at + 2, size) };
        // Unterminated, it runs to the end of the document, unless its target is ASCII and does.
        const std::size_t close = html_.find('>', at);
        if (close != std::string_view::npos)
            return { Token::kSkipped, close + 1 };
        std::size_t i = at + 2;
        while (i < size && IsNameChar(html_[i]))
            ++i;
        return { Token::kSkipped, i == size ? at + 2 : size };
    }
    if (next == '/') {
        // "</" without a name is dropped; an end tag ends at the next ">".
        if (at + 2 >= size || !IsNameStart(html_[at + 2]))
            return { Token::kSkipped, std::min(at + 2, size) };
        Token token { Token::kEndTag, 0 };
        std::size_t i = at + 2;
        readName(i, token.name);
        token.end = tagEnd(i);
        return token;
    }
    if (!IsLetter(next))
        return { Token::kLess, at + 1 };
    Token token { Token::kStartTag, 0 };
    std::size_t i = at + 1;
    readName(i, token.name);
    // Attributes as the parser reads them: a name, then "=" and a value, quoted or up to a blank
    // or ">"; anything else is dropped up to a blank or the tag's end. Only where the tag ends
    // matters: the parser is given no attribute.
    for (;;) {
        while (i < size && IsBlank(html_[i]))
            ++i;
        if (i >= size || html_[i] == '\0') {
            token.end = i;
            return token;
        }
        if (html_[i] == '>') {
            token.end = i + 1;
            return token;
        }
        if (html_.compare(i, 2, "/>") == 0) {
            token.selfClosing = true;
            token.end = i + 2;
            return token;
        }
        if (!IsNameStart(html_[i])) {
            while (
                i < size && html_[i] != '\0' && !IsBlank(html_[i]) && html_[i] != '>' && html_.compare(i, 2, "/>") != 0)
                ++i;
            continue;
        }
        for (std::size_t length = 0; i < size && IsNameChar(html_[i]) && length < kNameLength; ++length)
            ++i;
        while (i < size && IsBlank(html_[i]))
            ++i;
        if (i >= size || html_[i] != '=')
            continue;
        ++i;
        while (i < size && IsBlank(html_[i]))
            ++i;
        if (i < size && (html_[i] == '"' || html_[i] == '\'')) {
            const std::size_t close = html_.find_first_of(std::string_view(html_[i] == '"' ? "\"\0" : "'\0", 2), i + 1);
            i = close == std::string_view::npos ? size : close + (html_[close] != '\0');
        } else {
            while (i < size && html_[i] != '\0' && !IsBlank(html_[i]) && html_[i] != '>')
                ++i;
        }
    }
}

void THtmlInput::Give(std::string_view bytes)
{
    out_.append(bytes);
    made_ += bytes.size();
    last_ = bytes.back();
}

void THtmlInput::Started(std::string_view name)
{
    // An element that is empty by definition ("br", "img") ends where it starts.
    const std::string key(name);
    const htmlElemDesc *element = htmlTagLookup(reinterpret_cast<const xmlChar *>(key.c_str()));
    if (element && element->empty)
        return;
    pending_.emplace_back(made_, key);
    ++pendingNames_[key];
}

bool THtmlInput::Charge(std::uint64_t work)
{
    work_ += work;
    if (work_ > budget_)
        flat_ = true;
    return !flat_;
}

// An end tag of an element that is open nowhere, which the parser would look for in vain and
// ignore. Left out only where the bytes around it cannot join into something else ("&am" and
// "p;" would make a character reference).
bool THtmlInput::Droppable(const Token &token) const
{
    const bool joins = IsLetter(last_) || IsDigit(last_) || last_ == '&' || last_ == '#';
    return !joins && !MayBeImplied(token.name) && open_.DistanceTo(token.name) == 0
        && !pendingNames_.contains(token.name);
}

void THtmlInput::Take(const Token &token)
{
    switch (token.kind) {
    case Token::kLess: {
        // As it is where the parser sees from the bytes after it, which it is given as they are,
        // that it begins nothing: a "<" before the body is text there, while a reference makes the
        // parser open the body and a paragraph first. What follows the next "<" may be given
        // otherwise, and the parser looks up to eight bytes ahead for "<!--" and "<!DOCTYPE".
        const std::size_t at = token.end - 1;
        const std::size_t nextLess = html_.find('<', token.end);
        const bool sure
            = token.end == html_.size() || (nextLess != token.end && (html_[token.end] != '!' || nextLess - at > 8));
        Give(sure ? "<" : "&#60;");
        break;
    }
    case Token::kSkipped:
        break;
    case Token::kStartTag: {
        // The parser looks for an open body from the bottom of its stack.
        const std::uint64_t work = 1 + (token.name == "body" ? open_.Depth() + pending_.size() : 0);
        if (!Charge(work))
            return TakeFlat(token);
        Give("<" + token.name + (token.selfClosing ? "/>" : ">"));
        Started(token.name);
        if (!token.selfClosing && IsRawText(token.name)) {
            raw_ = token.name;
            rawGiven_ = true;
        }
        break;
    }
    case Token::kEndTag: {
        if (Droppable(token))
            break;
        // The parser looks from the top of its stack down to the element, or through all of it.
        const std::size_t distance = open_.DistanceTo(token.name);
        if (!Charge(1 + (distance > 0 ? distance : open_.Depth()) + pending_.size()))
            return TakeFlat(token);
        Give("</" + token.name + ">");
        break;
    }
    }
    at_ = token.end;
}

void THtmlInput::TakeFlat(const Token &token)
{
    switch (token.kind) {
    case Token::kLess:
        Give("&#60;");
        break;
    case Token::kSkipped:
        break;
    case Token::kStartTag:
    case Token::kEndTag:
        if (token.kind == Token::kStartTag && !token.selfClosing && IsRawText(token.name)) {
            raw_ = token.name;
            rawGiven_ = false;
        } else if (token.name == "br" || IsHtmlBlock(token.name)) {
            Give("<br>");
        }
        break;
    }
    at_ = token.end;
}

bool THtmlInput::ClosesRawText(std::size_t at) const
{
    if (html_.compare(at, 1, "<") != 0 || at + 1 >= html_.size() || !IsLetter(html_[at + 1]))
        return false;
    std::string name;
    for (std::size_t i = at + 1; i < html_.size() && IsNameChar(html_[i]) && name.size() < kNameLength; ++i)
        name += Lower(html_[i]);
    return ::ClosesRawText(raw_, name);
}

void THtmlInput::Next()
{
    const std::size_t size = html_.size();
    if (!raw_.empty()) {
        // The content of a script or a style, which is no text for the reader, is left out. The
        // parser reads it as text up to "</" and the element's name, but looks for an end tag of
        // any name right after the start tag and after each end tag, and a few start tags close
        // the element there. Those end tags go to the parser as any other.
        if (html_.compare(at_, 2, "</") == 0 && at_ + 2 < size && IsNameStart(html_[at_ + 2])) {
            const Token token = Scan(at_);
            if (token.name == raw_) {
                if (rawGiven_)
                    Give("</" + raw_ + ">");
                raw_.clear();
                at_ = token.end;
            } else if (!rawGiven_) {
                at_ = token.end;
            } else {
                // An element that is open may close the script's parent, and the script with it;
                // where it does not after all, the parser reads what follows as the script's text
                // until it sees the script's end tag, which hides that text as it should.
                if (MayBeImplied(token.name) || open_.DistanceTo(token.name) > 0 || pendingNames_.contains(token.name))
                    raw_.clear();
                if (flat_)
                    TakeFlat(token);
                else
                    Take(token);
            }
            return;
        }
        if (html_.compare(at_, 2, "</") == 0) {
            at_ += 2; // no name: the parser drops "</" and looks again
            return;
        }
        if (ClosesRawText(at_)) {
            raw_.clear();
            return;
        }
        std::size_t close = html_.find("</", at_);
        while (close != std::string_view::npos && !HoldsNoCase(html_, close + 2, raw_))
            close = html_.find("</", close + 1);
        at_ = close == std::string_view::npos ? size : close;
        return;
    }
    if (html_[at_] != '<') {
        if (html_[at_] == '&' && TakeNamedReference())
            return;
        // Text goes as it is, up to the next tag or the next reference (two searches for one byte
        // each, which are quicker than one for either).
        const std::size_t less = html_.find('<', at_ + 1);
        copyEnd_ = less == std::string_view::npos ? size : less;
        const void *amp = std::memchr(html_.data() + at_ + 1, '&', copyEnd_ - at_ - 1);
        if (amp)
            copyEnd_ = static_cast<std::size_t>(static_cast<const char *>(amp) - html_.data());
        return;
    }
    const Token token = Scan(at_);
    if (flat_)
        TakeFlat(token);
    else
        Take(token);
}

// The parser finds a named reference ("&amp;") by comparing its name with each of its table's in
// turn; a numeric one ("&#38;") it reads at once. The same character goes to it as a number, found
// once per name by the same lookup the parser would make, so the text is the same.
bool THtmlInput::TakeNamedReference()
{
    std::size_t end = at_ + 1;
    while (end < html_.size() && end - at_ <= kLongestReference && (IsLetter(html_[end]) || IsDigit(html_[end])))
        ++end;
    if (end == at_ + 1 || end >= html_.size() || html_[end] != ';' || !IsLetter(html_[at_ + 1]))
        return false;
    const std::string name(html_.substr(at_ + 1, end - at_ - 1));
    auto [known, added] = references_.try_emplace(name, 0);
    if (added) {
        const htmlEntityDesc *entity = htmlEntityLookup(reinterpret_cast<const xmlChar *>(name.c_str()));
        known->second = entity ? entity->value : 0;
    }
    if (known->second == 0)
        return false;
    Give("&#" + std::to_string(known->second) + ";");
    at_ = end + 1;
    return true;
}

std::size_t THtmlInput::Read(char *buffer, std::size_t size, std::size_t unparsed)
{
    const std::size_t parsed = handed_ - std::min(unparsed, handed_);
    while (!pending_.empty() && pending_.front().first <= parsed) {
        const auto name = pendingNames_.find(pending_.front().second);
        if (--name->second == 0)
            pendingNames_.erase(name);
        pending_.pop_front();
    }
    size = std::min(size, kPiece);
    std::size_t n = 0;
    while (n < size) {
        if (outAt_ < out_.size()) {
            const std::size_t count = std::min(out_.size() - outAt_, size - n);
            std::memcpy(buffer + n, out_.data() + outAt_, count);
            outAt_ += count;
            n += count;
            continue;
        }
        out_.clear();
        outAt_ = 0;
        if (at_ < copyEnd_) {
            const std::size_t count = std::min(copyEnd_ - at_, size - n);
            std::memcpy(buffer + n, html_.data() + at_, count);
            at_ += count;
            n += count;
            made_ += count;
            last_ = buffer[n - 1];
            continue;
        }
        if (at_ >= html_.size())
            break;
        Next();
    }
    handed_ += n;
    return n;
}
