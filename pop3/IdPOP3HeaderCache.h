// The headers of a mailbox's messages as "TOP n 0" returned them, kept between runs by the
// messages' unique ids (UIDL), so that a list of the mailbox fetches only the headers of new mail;
// and the server's capabilities as CAPA last gave them, so that the next list knows them before it
// asks.
//
// One file per server, port, user and security setting in the cache folder: headers a plaintext
// session fetched, which anyone on the way could have changed, never stand in a session with TLS.
// The folder and the file must be the user's alone (os::TOwnership): one that another user owns or
// may write could hand this reader any row, so it is not used at all. A header read from the file
// is held to the limits of a fetched one, and one past them is fetched again. The file's checksum
// finds accidents, not forgeries: what the cache trusts is that nobody but the user writes there.
//
// Load reads the file once from end to end, a
// chunk at a time, to check it (its format, its mailbox, a checksum of all of it), and keeps only
// where each header lies and the open file; Reuse reads one header from there when the list uses
// it. A file that is missing, cut short, altered or written for another mailbox reads as an empty
// cache, never as a wrong header. The new file is written while the list runs, each header as it is
// kept (reused ones copied from the old file), to a temporary file that Save renames over the old
// one (os::TFileReplacement): neither two running readers nor a crash leave a torn file, and a list
// that ends before Save writes nothing. No more than one header is held in memory at a time.
#pragma once

#include "pop3/IdPOP3.h"
#include "pop3/IdPOP3Capabilities.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace os
{
class TFileReplacement;
class TReadOnlyFile;
} // namespace os

class TIdPOP3HeaderCache
{
public:
    // The most bytes a cache file may take; a larger one is not read, and headers past it are not
    // kept. Thousands of messages with generous headers stay far below it.
    static constexpr std::size_t MaxFileBytes = std::size_t(64) << 20;
    // The most headers a file may hold, which bounds what Load keeps of a file of tiny entries:
    // as many as a list shows at most.
    static constexpr std::size_t MaxEntries = 100000;

    TIdPOP3HeaderCache(
        std::string folder, std::string host, std::int32_t port, std::string user, TIdPOP3Security security);
    ~TIdPOP3HeaderCache();
    TIdPOP3HeaderCache(TIdPOP3HeaderCache &&) noexcept;
    TIdPOP3HeaderCache &operator=(TIdPOP3HeaderCache &&) = delete;

    // The file of this mailbox in the folder.
    std::string FilePath() const;
    // Checks the file and notes where its headers lie. Whatever is wrong with it, or with the
    // folder, leaves the cache empty and remembering nothing. False when the folder or the file is
    // not the user's alone (see RefusedPath): the cache then neither reads nor writes anything.
    bool Load();
    // The folder or file that Load refused; empty when it refused none.
    const std::string &RefusedPath() const { return refusedPath_; }
    // The limits a fetched header keeps, which a header from the file must keep too: at most
    // headerBytes on the wire (its lines, each with a line end; negative: no limit) and lines of
    // at most lineBytes (0: no limit). A header past them counts as not held: Has says no, or Reuse
    // does, and the next Save writes the file without it.
    void LimitHeaders(std::int64_t headerBytes, std::int32_t lineBytes);
    // The capabilities the loaded file remembers, or the ones given since; nothing when neither.
    const std::optional<TIdPOP3Capabilities> &Capabilities() const { return capabilities_; }
    // The capabilities for the next Save to remember.
    void SetCapabilities(const TIdPOP3Capabilities &capabilities) { capabilities_ = capabilities; }
    // When this mailbox was last logged in to (seconds since 1970), for the next Save to remember
    // where the server asks for a delay between logins (LOGIN-DELAY).
    void SetLastLogin(std::int64_t time) { lastLogin_ = time; }
    // How many seconds from now (seconds since 1970) the server's LOGIN-DELAY still forbids a login,
    // after the last login the file remembers; 0 when nothing forbids one.
    std::int64_t LoginWait(std::int64_t now) const;
    // Whether the file held a header for id that Reuse has not taken yet.
    bool Has(const std::string &id) const;
    // The header the file holds for id (its lines joined by LF) into header, now kept for the next
    // Save. False when the file holds none, or can no longer give the bytes Load checked (it was
    // cut or changed in place since): the header must then be fetched.
    bool Reuse(const std::string &id, std::string &header);
    // Keeps header (lines joined by LF) as the one of id for the next Save; each id once.
    void Keep(const std::string &id, const std::string &header);
    // Puts the new file in place: the kept headers and only those (the ids no longer in the
    // mailbox are dropped), and the capabilities. A file that would hold just what the loaded one
    // holds stays as it is. False when the folder or file cannot be written, which only means there
    // is no cache.
    bool Save();
    // Removes the file, so that the next list starts from nothing remembered.
    void Forget();

private:
    // Where the file holds one header and its id, and the checksum of the header's bytes; found by a
    // checksum of the id (idHash), the id itself read from the file when it counts. 24 bytes a header
    // where a map by id took some 120: a large mailbox's list holds one per message.
    struct TEntry {
        std::uint32_t idHash;
        std::uint32_t idOffset;
        std::uint32_t offset;
        std::uint32_t length;
        std::uint32_t checksum;
        std::uint8_t idLength;
        bool reused;
        // Past the limits of a fetched header: never reused.
        bool refused;
    };

    std::string MailboxKey() const;
    bool WithinLimits(const TEntry &entry) const;
    // The entry's id and header from the file, the header checked against its checksum.
    bool ReadEntry(const TEntry &entry, std::string &id, std::string &header) const;
    // The entries whose id has id's checksum, in the file's order; the id still to be compared.
    std::pair<std::vector<TEntry>::iterator, std::vector<TEntry>::iterator> Candidates(const std::string &id);
    // Whether one of the entries reused so far is id's.
    bool ReusedAlready(const std::string &id);
    // Begins the new file, with the headers reused so far; false when it cannot be written.
    bool StartWriting();
    void Write(std::string_view bytes);
    void WriteEntry(const std::string &id, const std::string &header);

    std::string folder_;
    std::string host_;
    std::int32_t port_;
    std::string user_;
    TIdPOP3Security security_;
    std::string refusedPath_;
    std::int64_t headerBytes_ = -1;
    std::int32_t lineBytes_ = 0;

    // The loaded file, open for Reuse, and where its headers lie by id.
    std::unique_ptr<os::TReadOnlyFile> file_;
    std::vector<TEntry> entries_; // by idHash, the file's order among equal ones
    std::optional<TIdPOP3Capabilities> loadedCapabilities_;
    std::optional<TIdPOP3Capabilities> capabilities_;
    std::int64_t loadedLastLogin_ = 0;
    std::int64_t lastLogin_ = 0;

    // The new file, once anything differs from the loaded one; nullptr before, or when it could
    // not be written (writeFailed_).
    std::unique_ptr<os::TFileReplacement> writer_;
    bool writeFailed_ = false;
    bool kept_ = false;
    std::uint32_t writtenChecksum_ = 0;
    std::size_t writtenBytes_ = 0;
    std::size_t writtenEntries_ = 0;
};
