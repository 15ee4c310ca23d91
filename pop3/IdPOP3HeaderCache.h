// The headers of a mailbox's messages as "TOP n 0" returned them, kept between runs by the
// messages' unique ids (UIDL), so that a list of the mailbox fetches only the headers of new mail.
//
// One file per server, port and user in the cache folder. The file names its mailbox and carries
// a digest of its content: a file that is missing, cut short, altered or written for another
// mailbox reads as an empty cache, never as a wrong header. It is replaced whole (os::ReplaceFile),
// so neither two running readers nor a crash leave a torn one behind.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

class TIdPOP3HeaderCache
{
public:
    // The most bytes a cache file may take; a larger one is not read, and headers past it are not
    // kept. Thousands of messages with generous headers stay far below it.
    static constexpr std::size_t MaxFileBytes = std::size_t(64) << 20;

    TIdPOP3HeaderCache(std::string folder, std::string host, std::int32_t port, std::string user);

    // The file of this mailbox in the folder.
    std::string FilePath() const;
    // Reads the file. Whatever is wrong with it, or with the folder, leaves the cache empty.
    void Load();
    // Whether the file held a header for id that Reuse has not taken yet.
    bool Has(const std::string &id) const { return loaded_.count(id) != 0; }
    // The header stored for id (its lines joined by LF), now kept for the next Save; nullptr when
    // the cache holds none.
    const std::string *Reuse(const std::string &id);
    // Keeps header (lines joined by LF) as the one of id for the next Save.
    void Keep(const std::string &id, std::string header);
    // Writes the kept headers, and only those: the ids no longer in the mailbox are dropped. False
    // when the folder or file cannot be written, which only means there is no cache.
    bool Save();

    using TEntries = std::unordered_map<std::string, std::string>;
    // The file's bytes for entries of this mailbox, and back; Decode gives false (and no entries)
    // for anything but such bytes of this very mailbox.
    std::string Encode(const TEntries &entries) const;
    bool Decode(std::string_view bytes, TEntries &entries) const;

private:
    std::string MailboxKey() const;
    // Adds header as the one of id to what Save writes; false when id has one already or the file
    // would grow past MaxFileBytes.
    bool Store(const std::string &id, std::string header);

    std::string folder_;
    std::string host_;
    std::int32_t port_;
    std::string user_;
    TEntries loaded_;
    TEntries kept_;
    // Whether Load found a sound file, and whether anything was kept that it did not hold.
    bool fileRead_ = false;
    bool changed_ = false;
    std::size_t keptBytes_ = 0;
};
