#include "message/HtmlText.h"

#include "message/HtmlInput.h"

#include <algorithm>
#include <cstring>
#include <libxml/HTMLparser.h>
#include <libxml/parserInternals.h>

namespace
{

// Elements whose content is no text for the reader.
bool IsHidden(std::string_view name)
{
    return name == "script" || name == "style" || name == "head" || name == "title" || name == "template";
}

// Blocks that stand apart from their neighbours by a blank line.
bool IsParagraph(std::string_view name)
{
    return name == "p" || name == "blockquote" || name == "pre" || name == "table" || name == "ul" || name == "ol"
        || (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6');
}

std::string_view Name(const xmlChar *name) { return name ? reinterpret_cast<const char *>(name) : ""; }

// What the parser's callbacks collect: the text so far and where the document stands.
struct State {
    std::string text;
    THtmlOpenElements open; // the parser's, from its events
    long hidden = 0; // depth inside hidden elements
    long preformatted = 0;
    bool space = false; // a blank is due before the next word

    void Break(int lines)
    {
        space = false;
        // Lines end in LF; a paragraph wants a blank line, which two LFs make.
        std::size_t have = 0;
        while (have < text.size() && have < 2 && text[text.size() - 1 - have] == '\n')
            ++have;
        if (text.empty())
            return;
        for (std::size_t i = have; i < static_cast<std::size_t>(lines); ++i)
            text += '\n';
    }

    void Characters(std::string_view chars)
    {
        if (hidden > 0)
            return;
        if (preformatted > 0) {
            text.append(chars);
            return;
        }
        const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
        // Words go whole; the blanks between them become one.
        for (std::size_t at = 0; at < chars.size();) {
            if (blank(chars[at])) {
                space = true;
                ++at;
                continue;
            }
            std::size_t end = at + 1;
            while (end < chars.size() && !blank(chars[end]))
                ++end;
            if (space && !text.empty() && text.back() != '\n')
                text += ' ';
            space = false;
            text.append(chars.substr(at, end - at));
            at = end;
        }
    }

    void Start(std::string_view name)
    {
        if (IsHidden(name)) {
            ++hidden;
            return;
        }
        if (hidden > 0)
            return;
        if (name == "br") {
            space = false;
            text += '\n';
        } else if (IsHtmlBlock(name)) {
            Break(IsParagraph(name) ? 2 : 1);
            if (name == "li")
                text += "* ";
        }
        if (name == "pre")
            ++preformatted;
        if (name == "td" || name == "th")
            space = true;
    }

    void End(std::string_view name)
    {
        if (IsHidden(name)) {
            hidden = std::max(0L, hidden - 1);
            return;
        }
        if (hidden > 0)
            return;
        if (name == "pre")
            preformatted = std::max(0L, preformatted - 1);
        if (IsHtmlBlock(name))
            Break(IsParagraph(name) ? 2 : 1);
    }
};

State &StateOf(void *context) { return *static_cast<State *>(static_cast<htmlParserCtxtPtr>(context)->_private); }

void OnStart(void *context, const xmlChar *name, const xmlChar **)
{
    State &state = StateOf(context);
    state.open.Push(Name(name));
    state.Start(Name(name));
}
void OnEnd(void *context, const xmlChar *name)
{
    State &state = StateOf(context);
    state.open.Pop();
    state.End(Name(name));
}
void OnCharacters(void *context, const xmlChar *chars, int length)
{
    StateOf(context).Characters(
        std::string_view(reinterpret_cast<const char *>(chars), static_cast<std::size_t>(length)));
}
// The parser's complaints about broken HTML are no concern of the reader's: it reads on.
void Quiet(void *, const char *, ...) { }

// What the parser reads its input through.
struct Reader {
    THtmlInput &input;
    htmlParserCtxtPtr parser;
};

int ReadPiece(void *context, char *buffer, int size)
{
    Reader &reader = *static_cast<Reader *>(context);
    // What the parser holds and has not parsed: its input is handed over as it is, UTF-8 to UTF-8.
    const xmlParserInputPtr at = reader.parser->input;
    const std::size_t unparsed = at && at->cur && at->end > at->cur ? static_cast<std::size_t>(at->end - at->cur) : 0;
    return static_cast<int>(reader.input.Read(buffer, static_cast<std::size_t>(std::max(size, 0)), unparsed));
}

// Lines without trailing blanks, at most one blank line in a row, none at either end. In place: what
// is kept never needs more room than it took, a separator being made of line ends already passed.
std::string Tidy(std::string text)
{
    std::size_t kept = 0;
    int blankLines = 0;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string_view line(text.data() + pos, end - pos);
        const std::size_t last = line.find_last_not_of(" \t\r");
        const std::size_t length = last == std::string_view::npos ? 0 : last + 1;
        if (length == 0) {
            ++blankLines;
        } else {
            if (kept > 0) {
                text[kept++] = '\n';
                if (blankLines > 0)
                    text[kept++] = '\n';
            }
            std::memmove(text.data() + kept, text.data() + pos, length);
            kept += length;
            blankLines = 0;
        }
        pos = end + 1;
    }
    text.resize(kept);
    return text;
}

// The text of the whole document html into state, which the parser's callbacks fill.
std::string ParseToText(State &state, std::string_view html)
{
    static htmlSAXHandler handler = [] {
        htmlSAXHandler h;
        std::memset(&h, 0, sizeof h);
        h.startElement = OnStart;
        h.endElement = OnEnd;
        h.characters = OnCharacters;
        h.cdataBlock = OnCharacters;
        h.warning = Quiet;
        h.error = Quiet;
        return h;
    }();
    // The parser pulls the document through a THtmlInput, which keeps its work linear. Read whole
    // before that: the push parser of the libxml2 we build with loses a script's end tag that is
    // split between two pieces, and hides the rest of the document with it.
    htmlParserCtxtPtr context = htmlNewParserCtxt();
    if (!context)
        return {};
    htmlSAXHandler *own = context->sax;
    context->sax = &handler;
    context->userData = context;
    context->_private = &state;
    htmlCtxtUseOptions(context,
        HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_IGNORE_ENC);
    // The text is shorter than its HTML but for line breaks: one block, untouched where unused.
    state.text.reserve(html.size());
    THtmlInput input(html, state.open);
    Reader reader { input, context };
    xmlParserInputBufferPtr buffer = xmlParserInputBufferCreateIO(ReadPiece, nullptr, &reader, XML_CHAR_ENCODING_NONE);
    xmlParserInputPtr stream = buffer ? xmlNewIOInputStream(context, buffer, XML_CHAR_ENCODING_NONE) : nullptr;
    if (!stream) {
        xmlFreeParserInputBuffer(buffer);
    } else if (inputPush(context, stream) >= 0) {
        xmlSwitchEncoding(context, XML_CHAR_ENCODING_UTF8);
        htmlParseDocument(context);
    }
    context->sax = own;
    htmlFreeParserCtxt(context);
    return Tidy(std::move(state.text));
}

} // namespace

std::string HtmlToText(std::string_view html)
{
    // Parsed where it stands: a large document is not copied first.
    State state;
    return ParseToText(state, html);
}
