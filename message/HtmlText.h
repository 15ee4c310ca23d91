// An HTML part turned into the text a reader shows for it, through libxml2's HTML parser: no tags,
// entities decoded, paragraphs and line breaks kept, scripts, styles and the head dropped. The parser
// reports the HTML as a stream of events and builds no tree, so neither a huge nor a deeply nested
// document costs more than its bytes and its text.
#pragma once

#include <string>
#include <string_view>

// The text of a whole HTML document, in UTF-8: lines separated by LF, at most one blank line between
// paragraphs, no blanks at line ends, none at the start or the end.
std::string HtmlToText(std::string_view html);
