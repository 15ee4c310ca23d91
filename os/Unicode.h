// What the reader asks of Unicode itself, from ICU: the composed spelling of a text, and which
// characters are controls or format characters (bidirectional marks, embeddings, overrides and
// isolates, zero-width characters, ...), which show nothing or reorder what follows.
#pragma once

#include <string>
#include <string_view>

namespace os
{

// The UTF-8 text in normalization form C, so that the composed and the decomposed spelling of one
// name are one name. Bytes that are no valid UTF-8 become U+FFFD first.
std::string Utf8ToNfc(std::string_view utf8);

// Whether a code point is a control (C0, DEL, C1: general category Cc) or a format character
// (category Cf).
bool IsControlOrFormat(char32_t c);

} // namespace os
