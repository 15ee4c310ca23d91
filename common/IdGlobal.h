// Text helpers shared by every layer. Texts are byte strings in the system code page and
// positions count from 1, with 0 for "absent", so that each algorithm reads like its description.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

class TFileStream;

// Position (from 1) of the first occurrence of needle in text at or after position `from`; 0 when
// absent or when the needle is empty. In a double-byte code page a match that would begin on the
// trail byte of a character is skipped, and the text ends at its first NUL. `from` must be the
// start of a character (1, or just past an earlier match or an ASCII byte).
int TextPos(std::string_view needle, std::string_view text, int from = 1);

// The same search with ASCII letters compared without regard to case.
int TextPosNoCase(std::string_view needle, std::string_view text, int from = 1);

// Returns the text of source before the first delimiter. With remove, source becomes the text after
// the delimiter. When the delimiter does not occur the whole source is returned and, with remove,
// source becomes empty. The string_view form never copies the rest, for loops over long texts.
std::string CutToken(std::string &source, std::string_view delimiter, bool remove = true, bool matchCase = true);
std::string_view CutToken(
    std::string_view &source, std::string_view delimiter, bool remove = true, bool matchCase = true);

// Trimming removes every byte from 0 to 32.
std::string Trim(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);
std::string_view TrimView(std::string_view text);
std::string_view TrimLeftView(std::string_view text);
std::string_view TrimRightView(std::string_view text);

// Case changes touch only the ASCII letters, so Big5 bytes and positions stay as they are.
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
char UpCase(char c);
bool SameText(std::string_view a, std::string_view b);
bool StartsText(std::string_view prefix, std::string_view text); // prefix without regard to case

// Integers in the platform's syntax: optional leading spaces, an optional sign, then decimal digits,
// or hexadecimal digits after "$", "x" or "0x"; the value must fit a signed 32-bit integer.
bool TryStrToInt(std::string_view text, std::int32_t &value);
std::int32_t StrToIntDef(std::string_view text, std::int32_t defaultValue);
// Raises EConvertError "'<text>' is not a valid integer value".
std::int32_t StrToInt(std::string_view text);

std::string IntToStr(std::int64_t value);

// The text formatted by a "%s"-style pattern: each "%s" or "%d" takes the next argument as it stands.
// Arguments without a placeholder are ignored; a placeholder without an argument gives nothing.
std::string FormatText(std::string_view pattern, std::initializer_list<std::string_view> arguments);

// A new, empty file in the user's temporary directory whose name begins with "Mail", open for
// writing; its name is the stream's Path(). Until the stream's Close succeeds the file counts as
// incomplete and goes with the stream (TFileStream). Raises EFileStreamError when no such file can
// be made.
std::unique_ptr<TFileStream> NewTempFile();
