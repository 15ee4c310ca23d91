// The header cache's file: what it writes it reads back, and nothing else; headers read from the
// file one at a time, as it was checked; the new file written beside the old one and put in place
// whole, leaving no temporary file behind.
#include "pop3/IdPOP3HeaderCache.h"
#include "support/NamedCases.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace
{

namespace fs = std::filesystem;

const std::map<std::string, std::string> kHeaders = {
    { "id-1", "Subject: one\nFrom: a@b.c" },
    // Any bytes a server may put in a header line: NUL, CR, 8-bit, digits and colons.
    { "id-2", std::string("Subject: \0\r\xff 12:34:\n\tfolded", 28) },
    { "id-3", "" },
};

const TIdPOP3Capabilities kPipelining { true, true };

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class HeaderCacheTest : public testing::Test
{
protected:
    std::string folder = (fs::path(testing::TempDir()) / "header-cache-test").string();

    HeaderCacheTest() { fs::remove_all(folder); }
    ~HeaderCacheTest() override { fs::remove_all(folder); }

    TIdPOP3HeaderCache Cache(const std::string &user = "bob", const std::string &host = "mail.example",
        std::int32_t port = 110, TIdPOP3Security security = psNone)
    {
        return TIdPOP3HeaderCache(folder, host, port, user, security);
    }
    // Saves kHeaders for bob with kPipelining; the file's bytes.
    std::string SaveHeaders()
    {
        TIdPOP3HeaderCache cache = Cache();
        cache.Load();
        for (const auto &[id, header] : kHeaders)
            cache.Keep(id, header);
        cache.SetCapabilities(kPipelining);
        EXPECT_TRUE(cache.Save());
        return ReadFile(cache.FilePath());
    }
    // What a freshly loaded cache of bob gives: the headers it has, and its capabilities.
    std::map<std::string, std::string> Loaded(std::optional<TIdPOP3Capabilities> *capabilities = nullptr)
    {
        TIdPOP3HeaderCache cache = Cache();
        cache.Load();
        if (capabilities)
            *capabilities = cache.Capabilities();
        std::map<std::string, std::string> headers;
        for (const auto &[id, unused] : kHeaders) {
            std::string header;
            if (cache.Has(id) && cache.Reuse(id, header))
                headers[id] = header;
        }
        return headers;
    }
    std::vector<std::string> FolderFiles()
    {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        return names;
    }
};

TEST_F(HeaderCacheTest, ReadsBackWhatItKept)
{
    SaveHeaders();
    std::optional<TIdPOP3Capabilities> capabilities;
    EXPECT_EQ(Loaded(&capabilities), kHeaders);
    EXPECT_EQ(capabilities, kPipelining);
}

TEST_F(HeaderCacheTest, RemembersEachCapabilityAlone)
{
    for (const TIdPOP3Capabilities capabilities :
        { TIdPOP3Capabilities {}, TIdPOP3Capabilities { false, true }, TIdPOP3Capabilities { true, false } }) {
        TIdPOP3HeaderCache cache = Cache();
        cache.SetCapabilities(capabilities);
        ASSERT_TRUE(cache.Save());
        std::optional<TIdPOP3Capabilities> loaded;
        Loaded(&loaded);
        EXPECT_EQ(loaded, capabilities);
    }
}

// Cut short anywhere, or any one byte changed, the file gives no header and no capabilities.
TEST_F(HeaderCacheTest, EveryTruncationAndEveryChangedByteIsRefused)
{
    const std::string bytes = SaveHeaders();
    const std::string path = Cache().FilePath();
    std::optional<TIdPOP3Capabilities> capabilities;
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        WriteFile(path, bytes.substr(0, length));
        EXPECT_TRUE(Loaded(&capabilities).empty()) << "cut at " << length;
        EXPECT_FALSE(capabilities) << "cut at " << length;
    }
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        std::string changed = bytes;
        changed[at] = static_cast<char>(changed[at] ^ 0x01);
        WriteFile(path, changed);
        EXPECT_TRUE(Loaded(&capabilities).empty()) << "changed at " << at;
        EXPECT_FALSE(capabilities) << "changed at " << at;
    }
    WriteFile(path, bytes + "x");
    EXPECT_TRUE(Loaded().empty());
}

// A file whose checksum is right (anyone can compute it) but whose content is no file of ours.
struct HostileCase {
    const char *name;
    std::string body; // after the magic line and bob's mailbox
};

const std::string kMailbox = "mailreader header cache 3\n12:mail.example3:1103:bob4:none";

const HostileCase kHostileFiles[] = {
    { "id_of_71_bytes", "h71:" + std::string(71, 'x') + "1:Sc2:PU" },
    { "header_past_the_end", "h4:id-14000:Subjectc2:PU" },
    { "length_of_eleven_digits", "h4:id-100000000001:Sc2:PU" },
    { "length_without_colon", "h4:id-11" },
    { "negative_length", "h4:id-1-1:Sc2:PU" },
    { "unknown_record", "x4:id-11:Sc2:PU" },
    { "no_end_record", "h4:id-11:S" },
    { "unknown_capability", "h4:id-11:Sc2:PX" },
    { "capabilities_too_long", "h4:id-11:Sc3:PUU" },
    { "two_end_records", "h4:id-11:Sc2:PUc2:PU" },
    // Each tiny entry would take far more memory in the index than in the file.
    { "more_entries_than_a_list_holds",
        [] {
            std::string body = "h4:id-11:S";
            for (std::size_t k = 0; k < TIdPOP3HeaderCache::MaxEntries; ++k) {
                const std::string id = std::to_string(k);
                body += "h" + std::to_string(id.size()) + ":" + id + "0:";
            }
            return body + "c2:PU";
        }() },
};

class HostileFiles : public HeaderCacheTest, public testing::WithParamInterface<HostileCase>
{
protected:
    // Loads bob's file made of body, sealed with its right checksum.
    TIdPOP3HeaderCache LoadSealed(const std::string &body)
    {
        const std::string sealed = kMailbox + body;
        const uLong checksum
            = crc32(0, reinterpret_cast<const Bytef *>(sealed.data()), static_cast<uInt>(sealed.size()));
        char digits[9];
        std::snprintf(digits, sizeof digits, "%08lx", checksum);
        fs::create_directories(folder);
        WriteFile(Cache().FilePath(), sealed + digits + "\n");
        TIdPOP3HeaderCache cache = Cache();
        cache.Load();
        return cache;
    }
};

TEST_P(HostileFiles, AreRefused)
{
    // Made the same way, a sound file is read.
    EXPECT_TRUE(LoadSealed("h4:id-11:Sc2:PU").Has("id-1"));
    TIdPOP3HeaderCache cache = LoadSealed(GetParam().body);
    EXPECT_FALSE(cache.Has("id-1"));
    EXPECT_FALSE(cache.Capabilities());
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileFiles, testing::ValuesIn(kHostileFiles), CaseName());

TEST_F(HeaderCacheTest, AnotherMailboxsFileIsRefused)
{
    const std::string bytes = SaveHeaders();
    // The fields cannot run into each other: "b" + "ob" is not "bo" + "b".
    // Headers a plaintext session fetched never stand in a session with TLS: a man in the middle
    // could have written them.
    const struct {
        std::string user, host;
        std::int32_t port;
        TIdPOP3Security security;
    } others[] = { { "alice", "mail.example", 110, psNone }, { "bob", "mail.example", 995, psNone },
        { "bob", "other.example", 110, psNone }, { "bo", "mail.example", 110, psNone },
        { "bob", "mail.example", 110, psSTLS }, { "bob", "mail.example", 110, psTLS } };
    for (const auto &mailbox : others) {
        TIdPOP3HeaderCache other = Cache(mailbox.user, mailbox.host, mailbox.port, mailbox.security);
        WriteFile(other.FilePath(), bytes);
        other.Load();
        EXPECT_FALSE(other.Has("id-1"));
        EXPECT_FALSE(other.Capabilities());
    }
}

// Another reader puts its file in place between Load and Reuse: this one goes on reading the file
// it checked.
TEST_F(HeaderCacheTest, FileReplacedAfterLoadStillGivesTheCheckedHeaders)
{
    SaveHeaders();
    TIdPOP3HeaderCache reader = Cache();
    reader.Load();
    {
        TIdPOP3HeaderCache other = Cache();
        other.Keep("id-1", "Subject: the other reader's");
        ASSERT_TRUE(other.Save());
    }
    std::string header;
    ASSERT_TRUE(reader.Reuse("id-1", header));
    EXPECT_EQ(header, kHeaders.at("id-1"));
}

// The file is cut or changed in place after Load (nothing of ours writes so): a header it can no
// longer give as it was checked is not reused, and must be fetched.
struct InPlaceCase {
    const char *name;
    void (*spoil)(const std::string &path, const std::string &bytes);
};

const InPlaceCase kInPlaceChanges[] = {
    { "header_cut_at_the_end",
        [](const std::string &path, const std::string &bytes) {
            fs::resize_file(path, bytes.find("Subject: one") + 10);
        } },
    { "header_changed",
        [](const std::string &path, const std::string &bytes) {
            std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(static_cast<std::streamoff>(bytes.find("Subject: one") + 9));
            file.put('X');
        } },
};

class InPlaceChanges : public HeaderCacheTest, public testing::WithParamInterface<InPlaceCase>
{
};

TEST_P(InPlaceChanges, HeaderIsNotReused)
{
    const std::string bytes = SaveHeaders();
    TIdPOP3HeaderCache cache = Cache();
    cache.Load();
    ASSERT_TRUE(cache.Has("id-1"));
    GetParam().spoil(cache.FilePath(), bytes);
    std::string header;
    EXPECT_FALSE(cache.Reuse("id-1", header));
}

INSTANTIATE_TEST_SUITE_P(Cases, InPlaceChanges, testing::ValuesIn(kInPlaceChanges), CaseName());

// The new file holds what was reused and kept, not what is gone; the folder and file are private,
// and no temporary file stays.
TEST_F(HeaderCacheTest, SaveDropsWhatWasNotUsedAndLeavesOnlyThePrivateFile)
{
    SaveHeaders();
    {
        TIdPOP3HeaderCache cache = Cache();
        cache.Load();
        std::string header;
        ASSERT_TRUE(cache.Reuse("id-2", header));
        cache.Keep("id-4", "Subject: new");
        ASSERT_TRUE(cache.Reuse("id-3", header));
        ASSERT_TRUE(cache.Save());
    }
    TIdPOP3HeaderCache cache = Cache();
    cache.Load();
    EXPECT_FALSE(cache.Has("id-1"));
    std::string header;
    EXPECT_TRUE(cache.Reuse("id-2", header));
    EXPECT_EQ(header, kHeaders.at("id-2"));
    EXPECT_TRUE(cache.Has("id-3"));
    EXPECT_TRUE(cache.Reuse("id-4", header));
    EXPECT_EQ(header, "Subject: new");
    EXPECT_EQ(FolderFiles(), std::vector<std::string> { fs::path(cache.FilePath()).filename().string() });
    struct stat folderStatus {
    }, fileStatus {};
    ASSERT_EQ(::stat(folder.c_str(), &folderStatus), 0);
    ASSERT_EQ(::stat(cache.FilePath().c_str(), &fileStatus), 0);
    EXPECT_EQ(folderStatus.st_mode & 0777, 0700u);
    EXPECT_EQ(fileStatus.st_mode & 0777, 0600u);
}

// Headers past MaxEntries are not kept, so that the file stays one Load reads.
TEST_F(HeaderCacheTest, KeepsNoMoreThanMaxEntries)
{
    TIdPOP3HeaderCache cache = Cache();
    for (std::size_t k = 0; k <= TIdPOP3HeaderCache::MaxEntries; ++k)
        cache.Keep(std::to_string(k), "");
    ASSERT_TRUE(cache.Save());
    TIdPOP3HeaderCache loaded = Cache();
    loaded.Load();
    EXPECT_TRUE(loaded.Has(std::to_string(TIdPOP3HeaderCache::MaxEntries - 1)));
    EXPECT_FALSE(loaded.Has(std::to_string(TIdPOP3HeaderCache::MaxEntries)));
}

// A list that ends before Save (an error, a closed window) leaves the old file as it was.
TEST_F(HeaderCacheTest, WithoutSaveNothingIsWritten)
{
    const std::string bytes = SaveHeaders();
    {
        TIdPOP3HeaderCache cache = Cache();
        cache.Load();
        cache.Keep("id-4", "Subject: new");
    }
    EXPECT_EQ(ReadFile(Cache().FilePath()), bytes);
    EXPECT_EQ(FolderFiles().size(), 1u);
}

// A temporary file whose writer died (nobody holds its lock) is removed by the next Save; one that
// a running writer holds stays.
TEST_F(HeaderCacheTest, SaveRemovesTheTemporaryFilesOfDeadWritersOnly)
{
    SaveHeaders();
    const std::string path = Cache().FilePath();
    WriteFile(path + ".new-dead01", "half a file");
    WriteFile(path + ".new-alive1", "being written");
    const int alive = ::open((path + ".new-alive1").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(alive, 0);
    ASSERT_EQ(::flock(alive, LOCK_EX), 0);
    SaveHeaders();
    EXPECT_FALSE(fs::exists(path + ".new-dead01"));
    EXPECT_TRUE(fs::exists(path + ".new-alive1"));
    ::close(alive);
}

// A folder or file someone else could have written is not used at all: neither read, nor written,
// nor removed. Another user's files are staged with chown, which only root may do.
struct OwnershipCase {
    const char *name;
    bool needsRoot;
    bool fileRefused; // else the folder
    void (*spoil)(const std::string &folder, const std::string &file);
};

constexpr uid_t kOtherUser = 4242;

const OwnershipCase kOwnerships[] = {
    { "folder_of_another_user", true, false,
        [](const std::string &folder, const std::string &) { ASSERT_EQ(::chown(folder.c_str(), kOtherUser, -1), 0); } },
    { "folder_all_may_write", false, false,
        [](const std::string &folder, const std::string &) { fs::permissions(folder, fs::perms::all); } },
    { "folder_its_group_may_write", false, false,
        [](const std::string &folder, const std::string &) {
            fs::permissions(folder, fs::perms::owner_all | fs::perms::group_all);
        } },
    { "file_of_another_user", true, true,
        [](const std::string &, const std::string &file) { ASSERT_EQ(::chown(file.c_str(), kOtherUser, -1), 0); } },
    { "file_all_may_write", false, true,
        [](const std::string &, const std::string &file) {
            fs::permissions(file, fs::perms::others_write, fs::perm_options::add);
        } },
};

class Ownerships : public HeaderCacheTest, public testing::WithParamInterface<OwnershipCase>
{
};

TEST_P(Ownerships, AreRefusedAndLeftAlone)
{
    if (GetParam().needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "staging another user's file takes chown, which needs root";
    const std::string bytes = SaveHeaders();
    const std::string file = Cache().FilePath();
    GetParam().spoil(folder, file);
    TIdPOP3HeaderCache cache = Cache();
    EXPECT_FALSE(cache.Load());
    EXPECT_EQ(cache.RefusedPath(), GetParam().fileRefused ? file : folder);
    EXPECT_FALSE(cache.Has("id-1"));
    EXPECT_FALSE(cache.Capabilities());
    cache.Keep("id-4", "Subject: new");
    EXPECT_FALSE(cache.Save());
    cache.Forget();
    EXPECT_EQ(ReadFile(file), bytes);
    EXPECT_EQ(FolderFiles().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, Ownerships, testing::ValuesIn(kOwnerships), CaseName());

TEST_F(HeaderCacheTest, APrivateFolderAndFileAreUsed)
{
    SaveHeaders();
    TIdPOP3HeaderCache cache = Cache();
    EXPECT_TRUE(cache.Load());
    EXPECT_EQ(cache.RefusedPath(), "");
    EXPECT_TRUE(cache.Has("id-1"));
}

// A header from the file keeps the limits of a fetched one; one past them is not reused, and the
// next Save leaves it out, so that it is fetched and kept anew.
TEST_F(HeaderCacheTest, HeadersPastTheLimitsOfAFetchedOneAreDropped)
{
    constexpr std::int64_t kHeaderBytes = 4096;
    constexpr std::int32_t kLineBytes = 100;
    // Lines of the longest length, and an LF after each takes the header to its limit.
    std::string atTheLimits(kLineBytes, 'a');
    while (atTheLimits.size() + 1 + kLineBytes + 1 < kHeaderBytes)
        atTheLimits += "\n" + std::string(kLineBytes, 'a');
    atTheLimits += "\n" + std::string(kHeaderBytes - atTheLimits.size() - 2, 'b');
    const std::map<std::string, std::string> headers = {
        { "at-the-limits", atTheLimits },
        { "too-large", std::string(kHeaderBytes, 'c') },
        { "line-too-long", "Subject: x\n" + std::string(kLineBytes + 1, 'd') },
    };
    {
        TIdPOP3HeaderCache cache = Cache();
        for (const auto &[id, header] : headers)
            cache.Keep(id, header);
        ASSERT_TRUE(cache.Save());
    }
    {
        TIdPOP3HeaderCache cache = Cache();
        cache.Load();
        cache.LimitHeaders(kHeaderBytes, kLineBytes);
        std::string header;
        EXPECT_TRUE(cache.Reuse("at-the-limits", header));
        EXPECT_EQ(header, headers.at("at-the-limits"));
        EXPECT_FALSE(cache.Has("too-large"));
        EXPECT_FALSE(cache.Reuse("too-large", header));
        EXPECT_FALSE(cache.Reuse("line-too-long", header));
        EXPECT_FALSE(cache.Has("line-too-long"));
        ASSERT_TRUE(cache.Save());
    }
    TIdPOP3HeaderCache cache = Cache();
    cache.Load();
    EXPECT_TRUE(cache.Has("at-the-limits"));
    EXPECT_FALSE(cache.Has("too-large"));
    EXPECT_FALSE(cache.Has("line-too-long"));
}

} // namespace
