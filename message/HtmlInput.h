// The HTML as libxml2's HTML parser reads it, a piece at a time, so that its work stays in proportion
// to the document. The parser keeps a stack of open elements and looks through it for every end tag
// and every body tag; an end tag that closes nothing, or one a block keeps from closing, costs a
// look through the whole stack and leaves it as it was. Thousands of such tags under thousands of
// open elements took the parser minutes. So the parser is handed a plain form of the document:
//
// - start tags without their attributes, which the text never uses (the parser compares each
//   attribute with all before it, another square); comments, processing instructions, document
//   types and the content of scripts and styles left out; a "<" that begins no tag as it is where
//   the parser sees that from the bytes after it, else as a character reference; a named character
//   reference as a numeric one, which the parser reads without looking through its table;
// - an end tag of an element that is not open, which the parser would only look for and ignore,
//   left out: the open elements are known from the parser's own events (THtmlOpenElements);
// - every other end tag and body tag charged with the number of open elements the parser may look
//   through. Past a budget in proportion to the document's size the rest of the document is handed
//   over flat: its text, a line break for each block or "br" tag, no other tags, no scripts or
//   styles. Ordinary HTML never comes near the budget, and hostile HTML still shows its text.
//
// The plain form reads to the same text as the whole document did (compared on generated documents
// and on every HTML file of a Linux system), but for oddities: a "<<" before the body, an end tag of
// another element right at the start of a script or a style.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Elements that start and end a block of text: they break the line.
bool IsHtmlBlock(std::string_view name);

// The parser's stack of open elements, as its start and end events report it.
class THtmlOpenElements
{
public:
    void Push(std::string_view name);
    // The element on top of the stack ends.
    void Pop();
    std::size_t Depth() const { return stack_.size(); }
    // How far the topmost open element of that name lies below the top (1 for the top itself), or 0
    // when none is open.
    std::size_t DistanceTo(std::string_view name) const;

private:
    using Positions = std::unordered_map<std::string, std::vector<std::uint32_t>>;
    Positions positions_; // per name, where its open elements lie in the stack
    std::vector<Positions::value_type *> stack_;
};

class THtmlInput
{
public:
    // The HTML (UTF-8) and the parser's open elements; both must outlive the reading.
    THtmlInput(std::string_view html, const THtmlOpenElements &open);

    // The next piece of the plain form, at most size bytes, into buffer; 0 at the end. unparsed: how
    // many of the bytes handed over so far the parser has not parsed yet.
    std::size_t Read(char *buffer, std::size_t size, std::size_t unparsed);

private:
    struct Token;
    Token Scan(std::size_t at) const;
    void Next();
    bool ClosesRawText(std::size_t at) const;
    void Take(const Token &token);
    void TakeFlat(const Token &token);
    bool Charge(std::uint64_t work);
    bool Droppable(const Token &token) const;
    bool TakeNamedReference();
    void Give(std::string_view bytes);
    void Started(std::string_view name);

    std::string_view html_;
    const THtmlOpenElements &open_;
    std::size_t at_ = 0; // the next byte of the HTML to look at
    std::size_t copyEnd_ = 0; // the bytes before this go to the parser as they are
    std::string out_; // bytes made for the parser and not handed over yet
    std::size_t outAt_ = 0;
    std::size_t made_ = 0; // bytes made for the parser so far
    std::size_t handed_ = 0; // bytes handed over so far
    char last_ = '>'; // the last byte made
    std::string raw_; // inside a script or a style: its name
    bool rawGiven_ = false; // its start tag went to the parser
    // Start tags made that the parser may not have read yet: where each ends, and its name.
    std::deque<std::pair<std::size_t, std::string>> pending_;
    std::unordered_map<std::string, std::size_t> pendingNames_;
    // Named character references met so far and their characters, 0 for a name the parser knows not.
    std::unordered_map<std::string, unsigned> references_;
    std::uint64_t work_ = 0;
    std::uint64_t budget_;
    bool flat_ = false;
};
