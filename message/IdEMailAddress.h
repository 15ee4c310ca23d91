// Mailboxes of the address header fields: one display name and one address per item, and lists of
// them. The parser is tolerant (quoted names with escapes, comments, angle brackets, bare addresses,
// groups) and fails only on an "@" after the closing angle bracket.
#pragma once

#include "common/IdException.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class EIdEmailParseError : public EIdException
{
    using EIdException::EIdException;
};

// The characters a local part may hold without quotes; a display name made only of NameChars is
// written without quotes. Bytes of 128 and above (any Big5 character) are in neither set.
inline constexpr std::string_view LocalPartChars
    = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890!#$%&'*+-/=?_`{}|~";
inline constexpr std::string_view NameChars
    = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890!#$%&'*+-/=?_`{}|~ ";

// Position (from 1) of the first character of text that is one of chars, 0 when none is. Searches
// as TextPos does: trail bytes of double-byte characters are skipped and a NUL ends the text.
int FindFirstOf(std::string_view chars, std::string_view text);
// 1 when chars is empty, 0 when text is empty, else the position of the first byte of text outside
// chars, or 0 when every byte belongs to it.
int FindFirstNotOf(std::string_view chars, std::string_view text);
// Removes leading, then trailing bytes that belong to chars.
std::string StripChars(std::string_view chars, std::string_view text);
// A backslash before every backslash and every double quote.
std::string EscapeForQuotes(std::string_view text);

class TIdEMailAddressItem
{
public:
    TIdEMailAddressItem() = default;
    explicit TIdEMailAddressItem(std::string_view text) { SetText(text); }

    std::string Address;
    std::string Name;

    // The mailbox formatted as one line: the name (quoted when it needs it) and the address part.
    std::string Text() const;
    // Parses the text into Name and Address, replacing both. Raises EIdEmailParseError
    // "@ Outside address" for an "@" after the closing angle bracket; what was parsed before stays.
    void SetText(std::string_view text);
    // The address part alone: bare, in angle brackets, or with a quoted local part.
    std::string FormatAddress() const;
};

class TIdEMailAddressList
{
public:
    TIdEMailAddressList() = default;
    TIdEMailAddressList(const TIdEMailAddressList &) = delete;
    TIdEMailAddressList &operator=(const TIdEMailAddressList &) = delete;

    // Items are held by pointer so that the reference Add returns stays valid while more are added.
    TIdEMailAddressItem &Add();
    TIdEMailAddressItem &Items(int index) { return *items_.at(static_cast<std::size_t>(index)); }
    const TIdEMailAddressItem &Items(int index) const { return *items_.at(static_cast<std::size_t>(index)); }
    int Count() const { return static_cast<int>(items_.size()); }
    void Delete(int index);
    void Clear() { items_.clear(); }

    // The items' Text joined by ", ", and the list replaced by the mailboxes of a header value.
    std::string Text() const;
    void SetText(std::string_view text);
    // The items' bare Address values joined by ", ".
    std::string EMailAddresses() const;

private:
    std::vector<std::unique_ptr<TIdEMailAddressItem>> items_;
};

// Clears the list and adds one item per mailbox of the header value; a group's name is dropped and
// empty elements give no item. Raises EIdEmailParseError like an item's SetText; the items added
// before, and the one being parsed with what it got, stay in the list.
void ParseAddressList(TIdEMailAddressList &list, std::string_view text);

// A From value as a reader is shown it. One mailbox is decoded whole (decode) and shown as an item's
// Text; a value of several is cut into its mailboxes first, each decoded and shown so, joined by ", "
// in the order they came, so that two addresses never run together into one that nobody sent. A
// mailbox without an address (a bare word such as MAILER-DAEMON, or a name alone) shows as it came,
// trimmed. With keepNameBlanks a display name keeps the blanks around its quoted pieces. first is
// set to the first mailbox. Raises EIdEmailParseError as writing an item's Text does.
std::string ShownMailboxes(std::string_view value, const std::function<std::string(std::string_view)> &decode,
    bool keepNameBlanks, TIdEMailAddressItem &first);
