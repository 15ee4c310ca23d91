// The charset of an HTML part whose MIME type names none: the one its <meta> element declares, as a
// browser reads it.
#pragma once

#include "os/CharsetDecoder.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The charset the document declares in a <meta> element, "<meta charset=gb2312>" or
// "<meta http-equiv=Content-Type content='text/html; charset=gb2312'>", found through libxml2's HTML
// parser as a browser finds it: the first such element in the first 1024 bytes or in the head, within
// the first kHtmlCharsetReach bytes; empty when there is none.
constexpr std::size_t kHtmlCharsetReach = 64 * 1024;
std::string HtmlDeclaredCharset(std::string_view html);

// A text part's lines converted to UTF-8, for the reading that keeps texts as Unicode: from the
// part's MIME charset, or, for an HTML part whose type names none, from the charset its <meta>
// declares. The lines of such a part are held back until its first kHtmlCharsetReach bytes are
// there, or it ends.
class TTextPartLines
{
public:
    // contentType: the part's, for whether it is HTML; charset: its MIME charset (may be empty);
    // add: takes each converted line, in order.
    TTextPartLines(std::string_view contentType, std::string_view charset, std::function<void(std::string_view)> add);

    void Add(std::string_view line);
    // Hands over what is held back.
    void Finish();

private:
    void Decide();

    std::function<void(std::string_view)> add_;
    std::optional<os::TCharsetDecoder> decoder_; // none while lines are held back
    std::string held_; // the lines held back, each ended by LF
    std::string converted_;
};
