#include "message/IdEMailAddress.h"

#include "common/IdGlobal.h"
#include "os/CodePage.h"

#include <algorithm>
#include <cstdint>

namespace
{

bool Contains(std::string_view set, char c) { return set.find(c) != std::string_view::npos; }

// A set of bytes as a bit table, so that testing a byte costs one lookup whatever the set's size.
class ByteSet
{
public:
    constexpr explicit ByteSet(std::string_view chars)
    {
        for (char c : chars)
            bits_[static_cast<std::uint8_t>(c) >> 6] |= std::uint64_t { 1 } << (static_cast<std::uint8_t>(c) & 63);
    }
    constexpr bool Has(std::uint8_t c) const { return (bits_[c >> 6] >> (c & 63)) & 1; }

private:
    std::uint64_t bits_[4] = {};
};

// The parsers cut their working text from the front: a view is narrowed, never copied, so a long
// header value costs one pass.
std::string_view After(std::string_view s, std::size_t p) { return p < s.size() ? s.substr(p) : std::string_view(); }

void TrimInPlace(std::string &s)
{
    s.resize(TrimRightView(s).size());
    std::size_t lead = s.size() - TrimLeftView(s).size();
    if (lead > 0)
        s.erase(0, lead);
}

// Position (from 1) of the last "@" that starts a character, 0 when there is none.
std::size_t LastAt(std::string_view address)
{
    std::size_t last = 0;
    const os::LeadByteTable &lead = os::LeadBytes();
    for (std::size_t i = 0; i < address.size(); ++i) {
        if (address[i] == '@')
            last = i + 1;
        else if (lead[static_cast<std::uint8_t>(address[i])])
            ++i;
    }
    return last;
}

// One walk over the characters finds the smallest of the positions that a TextPos per character
// would give, without rescanning the text once per character of the set.
int FirstOf(const ByteSet &wanted, std::string_view text)
{
    if (!os::IsDoubleByteCodePage()) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (wanted.Has(static_cast<std::uint8_t>(text[i])))
                return static_cast<int>(i + 1);
        }
        return 0;
    }
    const os::LeadByteTable &lead = os::LeadBytes();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<std::uint8_t>(text[i]);
        if (c == 0)
            return 0;
        if (wanted.Has(c))
            return static_cast<int>(i + 1);
        if (lead[c] && i + 1 < text.size() && text[i + 1] != '\0')
            ++i;
    }
    return 0;
}

} // namespace

int FindFirstOf(std::string_view chars, std::string_view text) { return FirstOf(ByteSet(chars), text); }

int FindFirstNotOf(std::string_view chars, std::string_view text)
{
    if (chars.empty())
        return 1;
    std::size_t p = text.find_first_not_of(chars);
    return p == std::string_view::npos ? 0 : static_cast<int>(p + 1);
}

std::string StripChars(std::string_view chars, std::string_view text)
{
    while (!text.empty() && Contains(chars, text.front()))
        text.remove_prefix(1);
    while (!text.empty() && Contains(chars, text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

std::string EscapeForQuotes(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        if (c == '\\' || c == '"')
            result += '\\';
        result += c;
    }
    return result;
}

// The parser cuts S from the front piece by piece. Five flags say where it stands: the comment depth,
// quoted, collecting (the address is being gathered), bracketed ("<" seen, never cleared) and domain
// ("@" seen and no ">" since). The flags choose which characters end the next piece.
void TIdEMailAddressItem::SetText(std::string_view text)
{
    Name.clear();
    Address.clear();
    std::string_view s = TrimView(text);
    if (s.empty())
        return;
    static constexpr ByteSet kStart("(\"< @\t");
    int p = FirstOf(kStart, s);
    if (p == 0) {
        Address = s;
        return;
    }
    int depth = 0;
    bool quoted = false;
    bool collecting = false;
    bool bracketed = false;
    bool domain = false;
    while (p > 0) {
        const std::size_t at = static_cast<std::size_t>(p);
        const std::string_view before = s.substr(0, at - 1);
        const std::string_view through = s.substr(0, at);
        switch (s[at - 1]) {
        case ' ':
        case '\t':
            if (at > 1) {
                if (domain)
                    Address += TrimView(before);
                else
                    Name += through;
            }
            s = After(s, at);
            break;
        case '(':
            ++depth;
            // Text before a nested "(" is inside the outer comment and is dropped like the rest of it.
            if (at > 1 && depth == 1) {
                if (collecting)
                    Address += TrimView(before);
                else
                    Name += before;
            }
            s = After(s, at);
            break;
        case ')':
            --depth;
            s = After(s, at);
            break;
        case '"':
            if (quoted) {
                (bracketed ? Address : Name) += TrimView(before);
                quoted = false;
            } else {
                // Text that runs straight into the opening quote belongs where the quoted text goes.
                (bracketed ? Address : Name) += before;
                quoted = true;
            }
            s = After(s, at);
            break;
        case '<':
            Name += before;
            TrimInPlace(Name);
            bracketed = true;
            collecting = true;
            s = After(s, at);
            break;
        case '>':
            collecting = false;
            domain = false;
            Address += TrimView(before);
            s = After(s, at);
            break;
        case '@':
            domain = true;
            if (!collecting) {
                if (bracketed)
                    throw EIdEmailParseError("@ Outside address");
                collecting = true;
            }
            Address += through;
            s = After(s, at);
            break;
        case '.':
            if (bracketed) {
                Address += TrimView(before);
                Address += '.';
                s = TrimLeftView(After(s, at));
            } else {
                Address += through;
                s = After(s, at);
            }
            break;
        case '\\':
            // The escaped character is taken as it stands; a backslash at the very end escapes nothing.
            if (quoted) {
                std::string &target = collecting ? Address : Name;
                target += before;
                if (at < s.size())
                    target += s[at];
            }
            s = After(s, at + 1);
            break;
        }
        static constexpr ByteSet kInComment("()\\");
        static constexpr ByteSet kInQuotes("\"\\");
        static constexpr ByteSet kInBracketedDomain(".>(");
        static constexpr ByteSet kInDomain(".( ");
        static constexpr ByteSet kInAddress("\"(@>");
        const ByteSet *next = &kStart;
        if (depth > 0)
            next = &kInComment;
        else if (quoted)
            next = &kInQuotes;
        else if (domain && bracketed)
            next = &kInBracketedDomain;
        else if (domain)
            next = &kInDomain;
        else if (collecting)
            next = &kInAddress;
        p = FirstOf(*next, s);
    }
    if (collecting && !bracketed)
        Address += TrimView(s);
}

std::string TIdEMailAddressItem::FormatAddress() const
{
    if (Address.empty())
        return Name.empty() ? std::string() : std::string("<>");
    std::string_view local;
    std::string_view domainPart;
    if (std::size_t at = LastAt(Address); at > 0) {
        local = std::string_view(Address).substr(0, at - 1);
        domainPart = std::string_view(Address).substr(at - 1);
    }
    int i = FindFirstNotOf(LocalPartChars, local);
    // A dot as the first character outside the set means no quoting at all, even if later characters
    // would need it.
    if (i == 0 || local[static_cast<std::size_t>(i - 1)] == '.') {
        std::string plain;
        plain.reserve(local.size() + domainPart.size() + 2);
        if (!Name.empty())
            plain += '<';
        plain.append(local).append(domainPart);
        if (!Name.empty())
            plain += '>';
        return plain;
    }
    return "<\"" + EscapeForQuotes(local) + "\"" + std::string(domainPart) + ">";
}

std::string TIdEMailAddressItem::Text() const
{
    // Name == UpperCase(Address), without making the upper-case copy.
    const bool nameIsUpperAddress = Name.size() == Address.size()
        && std::equal(Address.begin(), Address.end(), Name.begin(),
            [](char a, char n) { return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a) == n; });
    if (Name.empty() || nameIsUpperAddress)
        return FormatAddress();
    if (FindFirstNotOf(NameChars, Name) == 0)
        return Name + " " + FormatAddress();
    return "\"" + EscapeForQuotes(Name) + "\" " + FormatAddress();
}

TIdEMailAddressItem &TIdEMailAddressList::Add()
{
    items_.push_back(std::make_unique<TIdEMailAddressItem>());
    return *items_.back();
}

void TIdEMailAddressList::Delete(int index)
{
    if (index >= 0 && index < Count())
        items_.erase(items_.begin() + index);
}

std::string TIdEMailAddressList::Text() const
{
    std::string result;
    for (const auto &item : items_) {
        if (!result.empty())
            result += ", ";
        result += item->Text();
    }
    return result;
}

void TIdEMailAddressList::SetText(std::string_view text) { ParseAddressList(*this, text); }

std::string TIdEMailAddressList::EMailAddresses() const
{
    std::string result;
    for (const auto &item : items_) {
        if (!result.empty())
            result += ", ";
        result += item->Address;
    }
    return result;
}

namespace
{

// The text gathered for the mailbox being split off. Whether it holds more than blanks is kept up to
// date as it grows, so that a long run of blanks is not re-trimmed at every delimiter.
struct Piece {
    std::string text;
    bool hasText = false;

    void Append(std::string_view more)
    {
        text += more;
        hasText = hasText || !TrimView(more).empty();
    }
    void Clear()
    {
        text.clear();
        hasText = false;
    }
};

// Adds an item for the piece; one that formats as nothing (or "<>") is taken out again. An address
// with an "@" always formats as itself, so only the others are formatted to find out.
void AddUnlessEmpty(TIdEMailAddressList &list, std::string_view text)
{
    TIdEMailAddressItem &item = list.Add();
    item.SetText(text);
    if (LastAt(item.Address) > 0)
        return;
    const std::string formatted = item.Text();
    const std::string_view back = TrimView(formatted);
    if (back.empty() || back == "<>")
        list.Delete(list.Count() - 1);
}

// Cuts an address header value into the texts of its mailboxes and hands each to add, with whether
// a mailbox that formats as nothing is dropped again (one ended by a comma, or the last) or kept
// (the value's only text, or one that ends a group).
template <typename Add> void CutMailboxes(std::string_view text, Add add)
{
    if (TrimView(text).empty())
        return;
    static constexpr ByteSet kDelimiters(":;(\", \t");
    static constexpr ByteSet kInComment("(\\)");
    static constexpr ByteSet kInQuotes("\"\\");
    std::string_view t = text;
    int p = FirstOf(kDelimiters, t);
    if (p == 0) {
        add(TrimLeftView(text), false);
        return;
    }
    Piece piece;
    int depth = 0;
    bool quoted = false;
    while (p > 0) {
        const std::size_t at = static_cast<std::size_t>(p);
        switch (t[at - 1]) {
        case ' ':
        case '\t':
            piece.Append(t.substr(0, at));
            t = After(t, at);
            break;
        case ':':
            piece.Clear(); // a group's name
            t = After(t, at);
            break;
        case ';':
            piece.Append(t.substr(0, at - 1));
            if (piece.hasText) {
                // Kept even when it formats as nothing: only the comma drops empty mailboxes.
                add(TrimLeftView(piece.text), false);
                piece.Clear();
            }
            t = After(t, at);
            break;
        case '(':
            ++depth;
            piece.Append(t.substr(0, at));
            t = After(t, at);
            break;
        case ')':
            --depth;
            piece.Append(t.substr(0, at));
            t = After(t, at);
            break;
        case '"':
            piece.Append(t.substr(0, at));
            t = After(t, at);
            quoted = !quoted;
            break;
        case ',':
            piece.Append(t.substr(0, at - 1));
            add(piece.text, true);
            piece.Clear();
            t = After(t, at);
            break;
        case '\\':
            piece.Append(t.substr(0, at + 1));
            t = After(t, at + 1);
            break;
        }
        if (depth > 0)
            p = FirstOf(kInComment, t);
        else if (quoted)
            p = FirstOf(kInQuotes, t);
        else
            p = FirstOf(kDelimiters, t);
    }
    if (piece.hasText || !TrimView(t).empty()) {
        piece.Append(t);
        add(TrimLeftView(piece.text), true);
    }
}

} // namespace

void ParseAddressList(TIdEMailAddressList &list, std::string_view text)
{
    list.Clear();
    CutMailboxes(text, [&](std::string_view mailbox, bool dropIfEmpty) {
        if (dropIfEmpty)
            AddUnlessEmpty(list, mailbox);
        else
            list.Add().SetText(mailbox);
    });
}

namespace
{

// The display name before a mailbox's angle bracket as a reader writes it: quoted pieces without
// their quotes and escapes, comments left out, each run of blanks one space. Empty when the text has
// no angle bracket outside quotes and comments.
std::string NameWithItsBlanks(std::string_view text)
{
    std::string name;
    bool quoted = false;
    int depth = 0;
    auto blank = [&] {
        if (!name.empty() && name.back() != ' ')
            name += ' ';
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && (quoted || depth > 0) && i + 1 < text.size()) {
            if (quoted)
                name += text[i + 1];
            ++i;
        } else if (quoted) {
            if (c == '"')
                quoted = false;
            else
                name += c;
        } else if (depth > 0) {
            depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        } else if (c == '"') {
            quoted = true;
        } else if (c == '(') {
            depth = 1;
            blank();
        } else if (c == '<') {
            TrimInPlace(name);
            return name;
        } else if (c == ' ' || c == '\t') {
            blank();
        } else {
            name += c;
        }
    }
    return {};
}

// One mailbox into item; the text shown for it: its Text, or for a mailbox without an address the
// text as it came, trimmed.
std::string ShownMailbox(std::string_view decoded, bool keepNameBlanks, TIdEMailAddressItem &item)
{
    item.SetText(decoded);
    if (keepNameBlanks && !item.Name.empty()) {
        if (std::string name = NameWithItsBlanks(decoded); !name.empty())
            item.Name = std::move(name);
    }
    if (LastAt(item.Address) == 0 && LastAt(decoded) == 0 && !TrimView(decoded).empty())
        return std::string(TrimView(decoded));
    return item.Text();
}

} // namespace

std::string ShownMailboxes(std::string_view value, const std::function<std::string(std::string_view)> &decode,
    bool keepNameBlanks, TIdEMailAddressItem &first)
{
    std::vector<std::string> mailboxes;
    int addressed = 0;
    CutMailboxes(value, [&](std::string_view mailbox, bool) {
        if (TrimView(mailbox).empty())
            return;
        mailboxes.emplace_back(mailbox);
        addressed += LastAt(mailbox) > 0;
    });
    // One mailbox is decoded whole, as it always was; several are cut first, so that a comma an
    // encoded word decodes to stays inside its name.
    if (addressed < 2)
        return ShownMailbox(decode(value), keepNameBlanks, first);
    std::string shown;
    for (std::size_t i = 0; i < mailboxes.size(); ++i) {
        TIdEMailAddressItem item;
        const std::string text = ShownMailbox(decode(mailboxes[i]), keepNameBlanks, i == 0 ? first : item);
        if (text.empty() || text == "<>")
            continue;
        if (!shown.empty())
            shown += ", ";
        shown += text;
    }
    return shown;
}
