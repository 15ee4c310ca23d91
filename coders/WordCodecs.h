// The texts inside header values, each encoding written once with the two readings' policies: the
// Q and B encodings of encoded words ("=?charset?Q?text?=") and the percent escapes of RFC 2231
// parameter values. The strict policy reads as the design does, quirks and errors included; the
// lenient one never raises and keeps what it cannot decode as the sender wrote it.
#pragma once

#include "coders/IdCoder.h"

#include <string>
#include <string_view>

// Q text (without the closing "?="): "_" is a blank, "=XY" the byte of two hexadecimal digits.
// Strict: "=" with two more characters after it always takes them, raising EConvertError
// "'$XY' is not a valid integer value" when they are not both hexadecimal digits; an "=" nearer the
// end stays. Lenient: an "=" without two hexadecimal digits stays as it is, and the "_" an escape
// makes ("=5F") stays an underscore.
std::string DecodeQText(std::string_view text, TCodecPolicy policy);

// B text (without the closing "?="). Strict: the closing "?=" counts towards the last group of four,
// and it and any character outside the alphabet are worth 0 (the NUL bytes that gives are for the
// caller to remove). Lenient: characters outside the alphabet are skipped, the first "=" ends the
// text, and a missing padding is no fault.
std::string DecodeBText(std::string_view text, TCodecPolicy policy);

// The text of an encoded word in its encoding: 'Q' or 'B', either case; anything else reads as B.
std::string DecodeWordText(char encoding, std::string_view text, TCodecPolicy policy);

// Text with each "%" followed by two hexadecimal digits (either case) replaced by the byte they
// name, appended to out; any other "%" stays. Never raises.
void AppendPercentDecoded(std::string_view text, std::string &out);
