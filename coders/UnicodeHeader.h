// Header values read as Unicode, for the reading mode that keeps texts in UTF-8: encoded words of
// every charset in both encodings, and the raw 8-bit bytes some senders put in a header.
#pragma once

#include <string>
#include <string_view>

// The value in UTF-8. Each encoded word ("=?charset?Q|B?text?=", a language after "*" in the charset
// ignored) is decoded and converted from its charset; adjacent words of one charset are joined before
// converting, so a character split between them survives, and the blanks between two words are
// dropped. Text outside words is kept as UTF-8 when it is valid UTF-8, read in rawCharset when that
// names a known charset other than UTF-8 and ASCII (the one the message declares), and as Big5
// otherwise, as is a word of an
// unknown charset. Malformed words stay as written, bad "=XY" escapes in Q text included. NUL bytes
// are removed. Never raises.
std::string DecodeHeaderToUtf8(std::string_view value, std::string_view rawCharset = {});
