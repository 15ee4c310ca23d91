#include "pop3/IdPOP3HeaderCache.h"

#include "os/File.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <vector>
#include <zlib.h>

// The file: the magic line, the mailbox (host, port, user and security), one record per header ("h", the id,
// the header), the end record ("c", the capabilities) and, last, the checksum of every byte before
// it as 8 hexadecimal digits and LF. Fields are length-prefixed ("5:hello"), so any bytes, NUL and
// line ends included, fit. The checksum (CRC-32) finds a file cut short or damaged; it guards
// against accidents, not against someone who means harm, which is why Load takes only a file and
// folder nobody but the user can write.

namespace
{

// The first line; a file of another format, or of an earlier or later one, starts otherwise.
constexpr std::string_view kMagic = "mailreader header cache 3\n";
constexpr char kHeaderRecord = 'h';
constexpr char kEndRecord = 'c';
constexpr std::size_t kChecksumDigits = 8;
// Ids are at most 70 bytes (RFC 1939); anything longer is no file of ours.
constexpr std::size_t kMaxIdBytes = 70;
// What the end record and the checksum take at most: Save keeps this much room below MaxFileBytes.
constexpr std::size_t kEndBytes = 64;
// The capabilities' field: two letters, a login delay and a time.
constexpr std::size_t kMaxCapabilitiesBytes = 40;

std::uint32_t Checksum(std::uint32_t checksum, std::string_view bytes)
{
    return static_cast<std::uint32_t>(
        crc32_z(checksum, reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size()));
}

std::string ChecksumText(std::uint32_t checksum)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(kChecksumDigits, '0');
    for (std::size_t k = kChecksumDigits; k-- > 0; checksum >>= 4)
        text[k] = kDigits[checksum & 0x0F];
    return text;
}

std::string Field(std::string_view field) { return std::to_string(field.size()) + ':' + std::string(field); }

// Two letters: whether PIPELINING and UIDL were announced ("P", "U", or "-" for no); where the
// server announced LOGIN-DELAY, then a blank, its seconds, a blank and the time of the last login
// (seconds since 1970, 0 for none known). Empty when nothing is remembered.
std::string CapabilitiesText(const std::optional<TIdPOP3Capabilities> &capabilities, std::int64_t lastLogin)
{
    if (!capabilities)
        return {};
    std::string text { capabilities->Pipelining ? 'P' : '-', capabilities->UIDL ? 'U' : '-' };
    if (capabilities->LoginDelay > 0)
        text += ' ' + std::to_string(capabilities->LoginDelay) + ' ' + std::to_string(lastLogin);
    return text;
}

// Decimal digits, nothing else, for a number from 0 to most.
template <typename Number> bool ReadNumber(std::string_view text, Number most, Number &number)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return !text.empty() && text[0] != '-' && error == std::errc() && end == text.data() + text.size()
        && number <= most;
}

bool ReadCapabilities(std::string_view text, std::optional<TIdPOP3Capabilities> &capabilities, std::int64_t &lastLogin)
{
    capabilities.reset();
    lastLogin = 0;
    if (text.empty())
        return true;
    if (text.size() < 2 || (text[0] != 'P' && text[0] != '-') || (text[1] != 'U' && text[1] != '-'))
        return false;
    TIdPOP3Capabilities found { text[0] == 'P', text[1] == 'U' };
    if (text.size() > 2) {
        const std::string_view rest = text.substr(2);
        const std::size_t blank = rest.find(' ', 1);
        if (rest[0] != ' ' || blank == std::string_view::npos
            || !ReadNumber(rest.substr(1, blank - 1), std::int32_t(24 * 60 * 60), found.LoginDelay)
            || found.LoginDelay == 0
            || !ReadNumber(rest.substr(blank + 1), std::numeric_limits<std::int64_t>::max(), lastLogin))
            return false;
    }
    capabilities = found;
    return true;
}

// Reads a file from front to back through a buffer of fixed size, keeping the checksum of every
// byte taken. Every step is bounded by the file's size, which Load bounds.
class TScanner
{
public:
    explicit TScanner(const os::TReadOnlyFile &file)
        : file_(file)
        , buffer_(kChunk)
    {
    }

    std::uint64_t Offset() const { return offset_; }
    std::uint32_t Checksum() const { return checksum_; }
    bool AtEnd() const { return offset_ == file_.Size(); }

    // The next size bytes, appended to out, or only checksummed (out nullptr), with their own
    // checksum into part when given.
    bool Take(std::size_t size, std::string *out, std::uint32_t *part = nullptr)
    {
        if (size > file_.Size() - offset_)
            return false;
        while (size > 0) {
            if (start_ == end_ && !Fill())
                return false;
            const std::string_view piece(buffer_.data() + start_, std::min(size, end_ - start_));
            checksum_ = ::Checksum(checksum_, piece);
            if (part)
                *part = ::Checksum(*part, piece);
            if (out)
                out->append(piece);
            start_ += piece.size();
            offset_ += piece.size();
            size -= piece.size();
        }
        return true;
    }

    bool Byte(char &c)
    {
        std::string one;
        if (!Take(1, &one))
            return false;
        c = one[0];
        return true;
    }

    // A field's length prefix: the digits up to ":", at most most.
    bool Length(std::size_t most, std::size_t &length)
    {
        std::string digits;
        for (char c = 0;;) {
            if (!Byte(c) || (c != ':' && digits.size() == 10))
                return false;
            if (c == ':')
                break;
            digits += c;
        }
        const char *end = digits.data() + digits.size();
        const auto [parsed, error] = std::from_chars(digits.data(), end, length);
        return !digits.empty() && error == std::errc() && parsed == end && length <= most;
    }

    bool Field(std::size_t most, std::string &field)
    {
        std::size_t length = 0;
        field.clear();
        return Length(most, length) && Take(length, &field);
    }

private:
    static constexpr std::size_t kChunk = 64 << 10;

    bool Fill()
    {
        const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, file_.Size() - offset_));
        if (size == 0 || !file_.ReadAt(offset_, buffer_.data(), size))
            return false;
        start_ = 0;
        end_ = size;
        return true;
    }

    const os::TReadOnlyFile &file_;
    std::vector<char> buffer_;
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    std::uint64_t offset_ = 0;
    std::uint32_t checksum_ = 0;
};

} // namespace

TIdPOP3HeaderCache::TIdPOP3HeaderCache(
    std::string folder, std::string host, std::int32_t port, std::string user, TIdPOP3Security security)
    : folder_(std::move(folder))
    , host_(std::move(host))
    , port_(port)
    , user_(std::move(user))
    , security_(security)
{
}

TIdPOP3HeaderCache::~TIdPOP3HeaderCache() = default;
TIdPOP3HeaderCache::TIdPOP3HeaderCache(TIdPOP3HeaderCache &&) noexcept = default;

// The security setting is part of the mailbox: a session without TLS must not hand its headers to
// one with TLS, nor the other way round.
std::string TIdPOP3HeaderCache::MailboxKey() const
{
    static constexpr std::string_view kSecurity[] = { "none", "stls", "tls" };
    return Field(host_) + Field(std::to_string(port_)) + Field(user_) + Field(kSecurity[security_]);
}

// The name says nothing of the mailbox to someone who lists the folder; the file itself names it.
// Two checksums of the mailbox make it: a cryptographic digest would start the TLS library, which a
// plaintext session never needs, and with it some 2 MB of memory. Two mailboxes whose names agree
// would only take turns with one file, each finding the other's foreign.
std::string TIdPOP3HeaderCache::FilePath() const
{
    const std::string key = MailboxKey();
    const auto bytes = reinterpret_cast<const unsigned char *>(key.data());
    return folder_ + "/headers-" + ChecksumText(Checksum(0, key))
        + ChecksumText(static_cast<std::uint32_t>(adler32_z(1, bytes, key.size())));
}

bool TIdPOP3HeaderCache::Load()
{
    file_.reset();
    entries_.clear();
    loadedCapabilities_.reset();
    capabilities_.reset();
    loadedLastLogin_ = lastLogin_ = 0;
    refusedPath_.clear();
    if (folder_.empty())
        return true;
    if (os::FolderOwnership(folder_) == os::TOwnership::Shared) {
        refusedPath_ = folder_;
        return false;
    }
    std::unique_ptr<os::TReadOnlyFile> file = os::TReadOnlyFile::Open(FilePath(), MaxFileBytes);
    if (!file)
        return true;
    if (!file->Private()) {
        refusedPath_ = FilePath();
        return false;
    }
    TScanner scan(*file);
    const std::string key = MailboxKey();
    std::string text;
    if (!scan.Take(kMagic.size() + key.size(), &text) || text != std::string(kMagic) + key)
        return true;
    static_assert(MaxFileBytes <= std::numeric_limits<std::uint32_t>::max(), "offsets are held in 32 bits");
    std::vector<TEntry> entries;
    char record = 0;
    std::string id;
    while (scan.Byte(record) && record == kHeaderRecord) {
        std::size_t idLength = 0;
        std::size_t length = 0;
        if (entries.size() == MaxEntries || !scan.Length(kMaxIdBytes, idLength))
            return true;
        const auto idOffset = static_cast<std::uint32_t>(scan.Offset());
        if (!scan.Take(idLength, &(id = std::string())) || !scan.Length(MaxFileBytes, length))
            return true;
        TEntry entry { Checksum(0, id), idOffset, static_cast<std::uint32_t>(scan.Offset()),
            static_cast<std::uint32_t>(length), 0, static_cast<std::uint8_t>(idLength), false, false };
        if (!scan.Take(length, nullptr, &entry.checksum))
            return true;
        entries.push_back(entry);
    }
    std::stable_sort(
        entries.begin(), entries.end(), [](const TEntry &a, const TEntry &b) { return a.idHash < b.idHash; });
    std::optional<TIdPOP3Capabilities> capabilities;
    std::int64_t lastLogin = 0;
    if (record != kEndRecord || !scan.Field(kMaxCapabilitiesBytes, text)
        || !ReadCapabilities(text, capabilities, lastLogin))
        return true;
    const std::string expected = ChecksumText(scan.Checksum()) + "\n";
    if (!scan.Take(expected.size(), &(text = std::string())) || text != expected || !scan.AtEnd())
        return true;
    file_ = std::move(file);
    entries_ = std::move(entries);
    loadedCapabilities_ = capabilities_ = capabilities;
    loadedLastLogin_ = lastLogin_ = lastLogin;
    return true;
}

std::int64_t TIdPOP3HeaderCache::LoginWait(std::int64_t now) const
{
    if (!capabilities_ || capabilities_->LoginDelay <= 0 || lastLogin_ <= 0)
        return 0;
    // A clock set back since the last login does not make the wait longer than the delay itself.
    const std::int64_t since = std::max<std::int64_t>(now - lastLogin_, 0);
    return std::max<std::int64_t>(capabilities_->LoginDelay - since, 0);
}

void TIdPOP3HeaderCache::LimitHeaders(std::int64_t headerBytes, std::int32_t lineBytes)
{
    headerBytes_ = headerBytes;
    lineBytes_ = lineBytes;
}

// The fewest bytes the header's lines take on the wire are the lines and an LF each, so a header a
// fetch took is never refused here.
bool TIdPOP3HeaderCache::WithinLimits(const TEntry &entry) const
{
    return !entry.refused && (headerBytes_ < 0 || std::int64_t(entry.length) + 1 <= headerBytes_);
}

std::pair<std::vector<TIdPOP3HeaderCache::TEntry>::iterator, std::vector<TIdPOP3HeaderCache::TEntry>::iterator>
TIdPOP3HeaderCache::Candidates(const std::string &id)
{
    TEntry key {};
    key.idHash = Checksum(0, id);
    return std::equal_range(
        entries_.begin(), entries_.end(), key, [](const TEntry &a, const TEntry &b) { return a.idHash < b.idHash; });
}

// By the id's checksum alone: an entry of another id with the same checksum (rare) says yes here,
// and Reuse then finds that its id is not this one.
bool TIdPOP3HeaderCache::Has(const std::string &id) const
{
    TEntry key {};
    key.idHash = Checksum(0, id);
    const auto [first, last] = std::equal_range(
        entries_.begin(), entries_.end(), key, [](const TEntry &a, const TEntry &b) { return a.idHash < b.idHash; });
    return std::any_of(first, last, [&](const TEntry &entry) { return !entry.reused && WithinLimits(entry); });
}

// One read for the id and the header: the id's bytes, the header's length prefix, the header.
bool TIdPOP3HeaderCache::ReadEntry(const TEntry &entry, std::string &id, std::string &header) const
{
    const std::size_t skip = entry.offset - entry.idOffset;
    header.resize(skip + entry.length);
    if (!file_->ReadAt(entry.idOffset, header.data(), header.size()))
        return false;
    id.assign(header, 0, entry.idLength);
    header.erase(0, skip);
    return Checksum(0, header) == entry.checksum;
}

bool TIdPOP3HeaderCache::ReusedAlready(const std::string &id)
{
    std::string entryId;
    std::string header;
    for (auto [entry, last] = Candidates(id); entry != last; ++entry)
        if (entry->reused && ReadEntry(*entry, entryId, header) && entryId == id)
            return true;
    return false;
}

bool TIdPOP3HeaderCache::Reuse(const std::string &id, std::string &header)
{
    // The first of the file's entries for id counts, as when the file was read into a map.
    std::string entryId;
    auto [entry, last] = Candidates(id);
    for (; entry != last; ++entry) {
        if (ReadEntry(*entry, entryId, header) && entryId == id)
            break;
    }
    if (entry == last || entry->reused || !WithinLimits(*entry))
        return false;
    if (lineBytes_ > 0) {
        for (std::size_t start = 0; start <= header.size();) {
            const std::size_t end = std::min(header.find('\n', start), header.size());
            if (end - start > static_cast<std::size_t>(lineBytes_)) {
                entry->refused = true;
                return false;
            }
            start = end + 1;
        }
    }
    entry->reused = true;
    if (writer_)
        WriteEntry(id, header);
    return true;
}

void TIdPOP3HeaderCache::Keep(const std::string &id, const std::string &header)
{
    if (ReusedAlready(id) || !StartWriting())
        return;
    kept_ = true;
    WriteEntry(id, header);
}

bool TIdPOP3HeaderCache::StartWriting()
{
    if (writer_ || writeFailed_)
        return !writeFailed_;
    writeFailed_ = true;
    // The folder is checked again: one that was missing at Load may have been made by someone else.
    if (folder_.empty() || !refusedPath_.empty() || !os::MakePrivateFolder(folder_)
        || os::FolderOwnership(folder_) != os::TOwnership::Private
        || !(writer_ = os::TFileReplacement::Begin(FilePath())))
        return false;
    writeFailed_ = false;
    Write(kMagic);
    Write(MailboxKey());
    std::string id;
    std::string header;
    for (const TEntry &entry : entries_)
        if (entry.reused && ReadEntry(entry, id, header))
            WriteEntry(id, header);
    return !writeFailed_;
}

void TIdPOP3HeaderCache::Write(std::string_view bytes)
{
    writtenChecksum_ = Checksum(writtenChecksum_, bytes);
    writtenBytes_ += bytes.size();
    writeFailed_ = writeFailed_ || !writer_->Write(bytes);
}

// A header that would take the file past MaxFileBytes or MaxEntries is not kept: the list fetches
// it next time.
void TIdPOP3HeaderCache::WriteEntry(const std::string &id, const std::string &header)
{
    const std::string prefix = std::string(1, kHeaderRecord) + Field(id) + std::to_string(header.size()) + ':';
    if (writeFailed_ || id.size() > kMaxIdBytes || writtenEntries_ == MaxEntries
        || writtenBytes_ + prefix.size() + header.size() + kEndBytes > MaxFileBytes)
        return;
    ++writtenEntries_;
    Write(prefix);
    Write(header);
}

bool TIdPOP3HeaderCache::Save()
{
    bool allReused = true;
    for (const TEntry &entry : entries_)
        allReused = allReused && entry.reused;
    const std::string capabilities = CapabilitiesText(capabilities_, lastLogin_);
    if (file_ && !kept_ && allReused && capabilities == CapabilitiesText(loadedCapabilities_, loadedLastLogin_))
        return true;
    if (!StartWriting())
        return false;
    Write(std::string(1, kEndRecord) + Field(capabilities));
    Write(ChecksumText(writtenChecksum_) + "\n");
    const bool saved = !writeFailed_ && writer_->Commit();
    writer_.reset();
    return saved;
}

void TIdPOP3HeaderCache::Forget()
{
    if (!folder_.empty() && refusedPath_.empty())
        os::RemoveFile(FilePath());
}
