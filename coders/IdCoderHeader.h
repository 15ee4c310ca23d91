// Encoded words in header values ("=?charset?encoding?text?="). Only words whose charset begins with
// "ISO" or "WINDOWS" are decoded; their bytes go in as they are, except ISO-2022-JP, which becomes
// Shift_JIS. Every other word (Big5, UTF-8, ...) stays as written for the window to handle.
#pragma once

#include <string>
#include <string_view>

// The value with its ISO and WINDOWS encoded words replaced by their bytes, and every NUL byte removed.
// All "=?ISO" words are handled from left to right, then all "=?WINDOWS" words; a word that decoding
// produces is decoded in turn. Raises EConvertError "'$XY' is not a valid integer value" for an "=" in
// Q text followed by two characters that are not both hexadecimal digits.
std::string DecodeHeaderValue(std::string_view value);

// A decoded ISO-2022-JP word as Shift_JIS; also for the tests' stepwise reference.
std::string Iso2022JpToShiftJis(std::string_view bytes);
