/*
 * Finds the charset an HTML part declares in a <meta> element, and converts a text part's lines to
 * UTF-8 with it or with the part's MIME charset. HtmlDeclaredCharset runs libxml2's HTML parser
 * over the first kHtmlCharsetReach bytes with a handler whose only work is OnStart, which stores
 * the charset in a Sniff reached through the context's _private and stops the parser.
 * TTextPartLines holds back an HTML part's lines that lack a MIME charset; Decide then picks the
 * decoder and replays them through Add.
 */
#include "message/HtmlCharset.h"

#include "common/IdGlobal.h"

#include <algorithm>
#include <cstring>
#include <libxml/HTMLparser.h>
#include <libxml/parserInternals.h>

namespace
{

constexpr long kBrowserPrescan = 1024;

std::string_view Text(const xmlChar *text) { return text ? reinterpret_cast<const char *>(text) : ""; }

// The value of "charset=" in a content type as a <meta> gives it: blanks allowed around "=", the
// value perhaps quoted.
std::string CharsetParameter(std::string_view content)
{
    const std::string lower = LowerCase(content);
    // Tries each "charset" in turn, skipping any not followed by "=": "text/html; charset =
    // 'gb2312'" gives "gb2312". The offset 7 is the length of "charset".
    for (std::size_t at = lower.find("charset"); at != std::string::npos; at = lower.find("charset", at + 1)) {
        std::string_view rest = std::string_view(content).substr(at + 7);
        rest = TrimView(rest);
        if (rest.empty() || rest.front() != '=')
            continue;
        rest = TrimView(rest.substr(1));
        if (!rest.empty() && (rest.front() == '"' || rest.front() == '\''))
            rest.remove_prefix(1);
        // The value ends at a blank, ";" or quote, or else at the end of the content.
        return std::string(rest.substr(0, rest.find_first_of(" \t\r\n;\"'")));
    }
    return {};
}

struct Sniff {
    std::string charset;
    bool inBody = false;
};

void OnStart(void *context, const xmlChar *name, const xmlChar **attributes)
{
    auto *parser = static_cast<htmlParserCtxtPtr>(context);
    Sniff &sniff = *static_cast<Sniff *>(parser->_private);
    // As a browser looks: anywhere in the first 1024 bytes, and on in the head. The parser opens the
    // body for content that has none.
    if (Text(name) == "body")
        sniff.inBody = true;
    // Checked only when a start tag opens, so the stop comes at the first element past the 1024
    // bytes.
    if (sniff.inBody && xmlByteConsumed(parser) > kBrowserPrescan) {
        xmlStopParser(parser);
        return;
    }
    if (Text(name) != "meta" || !attributes)
        return;
    std::string_view httpEquiv, content, charset;
    // The attributes come as name/value pairs and end at a null name.
    for (const xmlChar **at = attributes; at[0]; at += 2) {
        const std::string attribute = LowerCase(Text(at[0]));
        if (attribute == "charset")
            charset = Text(at[1]);
        else if (attribute == "http-equiv")
            httpEquiv = Text(at[1]);
        else if (attribute == "content")
            content = Text(at[1]);
    }
    std::string found = std::string(TrimView(charset));
    // A charset attribute wins over the http-equiv form within the same element.
    if (found.empty() && SameText(TrimView(httpEquiv), "content-type"))
        found = CharsetParameter(content);
    if (!found.empty()) {
        sniff.charset = found;
        xmlStopParser(parser);
    }
}

void Quiet(void *, const char *, ...) { }

} // namespace

std::string HtmlDeclaredCharset(std::string_view html)
{
    // Built once and shared by every call. It is zeroed so that no other callback runs.
    static htmlSAXHandler handler = [] {
        htmlSAXHandler h;
        std::memset(&h, 0, sizeof h);
        h.startElement = OnStart;
        h.warning = Quiet;
        h.error = Quiet;
        return h;
    }();
    html = html.substr(0, kHtmlCharsetReach);
    if (html.empty())
        return {};
    htmlParserCtxtPtr parser = htmlCreateMemoryParserCtxt(html.data(), static_cast<int>(html.size()));
    if (!parser)
        return {};
    Sniff sniff;
    htmlSAXHandler *own = parser->sax;
    parser->sax = &handler;
    // OnStart receives userData as its context and needs the parser itself from it.
    parser->userData = parser;
    parser->_private = &sniff;
    // The bytes are in the charset being looked for: the parser reads them as they are and never
    // switches to a charset itself.
    htmlCtxtUseOptions(parser,
        HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_IGNORE_ENC);
    htmlParseDocument(parser);
    // Restored before the free, so that the free releases the parser's own handler and not the
    // static one.
    parser->sax = own;
    htmlFreeParserCtxt(parser);
    return sniff.charset;
}

TTextPartLines::TTextPartLines(
    std::string_view contentType, std::string_view charset, std::function<void(std::string_view)> add)
    : add_(std::move(add))
{
    std::string_view type = contentType;
    const bool html = SameText(TrimView(CutToken(type, ";")), "text/html");
    // An HTML part with no MIME charset gets no decoder here, so Add holds its lines back.
    if (!html || !TrimView(charset).empty())
        decoder_.emplace(charset);
}

void TTextPartLines::Decide()
{
    decoder_.emplace(HtmlDeclaredCharset(held_));
    std::string_view rest = held_;
    // Each held line ends in LF, so every find succeeds. Add now converts, because decoder_ is
    // set.
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        Add(rest.substr(0, end));
        rest.remove_prefix(end + 1);
    }
    std::string().swap(held_);
}

void TTextPartLines::Add(std::string_view line)
{
    if (!decoder_) {
        held_.append(line);
        held_ += '\n';
        // Once Decide has run, later lines are converted at once.
        if (held_.size() >= kHtmlCharsetReach)
            Decide();
        return;
    }
    converted_.clear();
    decoder_->AppendUtf8(line, converted_);
    add_(converted_);
}

void TTextPartLines::Finish()
{
    if (!decoder_)
        Decide();
}
