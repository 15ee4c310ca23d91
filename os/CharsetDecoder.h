// Text in a MIME charset turned into UTF-8, through iconv: what the reading mode that keeps texts as
// Unicode converts message texts with. Never fails: a sequence the charset does not define becomes
// one U+FFFD for its first byte, and the bytes after it are read afresh, so an ASCII neighbour is
// never lost.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace os
{

class TIconv;
class TCharTable;

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsValidUtf8(std::string_view bytes);
// Length of the well-formed UTF-8 character at the start of text, or 0 when it is malformed.
std::size_t Utf8Length(std::string_view text);

class TCharsetDecoder
{
public:
    // A MIME charset name, any letter case. An empty, unknown or malformed name (longer than a
    // charset name ever is, or with characters no charset name has) reads each text as UTF-8 when it
    // is valid UTF-8 and as Big5 (code page 950) otherwise.
    explicit TCharsetDecoder(std::string_view charset);
    ~TCharsetDecoder();
    TCharsetDecoder(const TCharsetDecoder &) = delete;
    TCharsetDecoder &operator=(const TCharsetDecoder &) = delete;

    // Whether the charset was known; false means the guess above.
    bool Known() const { return known_; }
    // The text in UTF-8, appended to out. Each call starts in the charset's initial state.
    void AppendUtf8(std::string_view bytes, std::string &out);
    std::string ToUtf8(std::string_view bytes);
    // The same in place: a text that converts to itself (plain ASCII, mostly) is neither copied nor
    // moved.
    void ToUtf8InPlace(std::string &text);

private:
    bool KeepsAsIs(std::string_view bytes) const;
    std::unique_ptr<TIconv> converter_; // none for UTF-8 and the guess
    TCharTable *table_ = nullptr; // converts as converter_ does, faster, for the charsets it serves
    bool known_ = false;
    bool utf8_ = false;
    bool keepsAscii_ = true; // ASCII text converts to itself
    std::unique_ptr<TCharsetDecoder> big5_; // the guess's Big5, made when first needed
};

// One text in a charset, as TCharsetDecoder reads it.
std::string CharsetToUtf8(std::string_view charset, std::string_view bytes);

// A text the program holds as Big5 bytes (its own captions), in the system code page.
std::string Big5ToCodePage(std::string_view big5);

} // namespace os
