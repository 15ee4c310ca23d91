// Receive on servers that offer the fast path (CAPA, the lists of all sizes and unique ids,
// PIPELINING) and with the header cache: the same rows and errors as one TOP and LIST per message.
#include "ServerForm.h"
#include "pop3/IdPOP3HeaderCache.h"
#include "support/NamedCases.h"
#include "ui/UiTestSupport.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace
{

using std::chrono::milliseconds;
using Row = std::vector<std::string>;

struct Mail {
    std::string id;
    std::vector<std::string> header;
    int size;
};

const std::vector<Mail> kMails = {
    { "id-a",
        { "Subject: =?big5?B?pKSk5Q==?=", "From: =?big5?B?s6+kaqTl?= <chen@example.com>",
            "Date: Tue, 1 Dec 2026 09:15:00 +0800" },
        2048 },
    { "id-b", { "Subject: Plain ASCII", "From: a@b.c", "Date: Tue, 1 Dec 2026 01:00:00 +0000" }, 1023 },
    { "id-c", { "Subject: third", "From: c@d.e", "X-Folded: one", "\ttwo" }, 1048576 },
    { "id-d", { "Subject: fourth", "From: d@e.f", "Date: 2 Dec 2026 23:59:59 +0800" }, 5000 },
};

// The rows the window shows for kMails, one TOP and LIST at a time.
const std::vector<Row> kRows = {
    { "\xA4\xA4\xA4\xE5", "=?big5?B?s6+kaqTl?= <chen@example.com>", "09:15:00", "2k" },
    { "Plain ASCII", "a@b.c", "09:00:00", "0k" },
    { "third", "c@d.e", "08:00:00", "1024k" },
    { "fourth", "d@e.f", "23:59:59", "4k" },
};

std::string Top(const Mail &mail)
{
    std::vector<std::string> lines = mail.header;
    lines.push_back("");
    return "+OK\r\n" + TScriptedServer::DotStuffed(lines);
}

std::string ListAll(const std::vector<Mail> &mails)
{
    std::vector<std::string> lines;
    for (std::size_t k = 0; k < mails.size(); ++k)
        lines.push_back(std::to_string(k + 1) + " " + std::to_string(mails[k].size));
    return "+OK\r\n" + TScriptedServer::DotStuffed(lines);
}

std::string UidlAll(const std::vector<Mail> &mails)
{
    std::vector<std::string> lines;
    for (std::size_t k = 0; k < mails.size(); ++k)
        lines.push_back(std::to_string(k + 1) + " " + mails[k].id);
    return "+OK\r\n" + TScriptedServer::DotStuffed(lines);
}

const std::string kCapaPipelining = "+OK\r\nTOP\r\nUIDL\r\nPIPELINING\r\n.\r\n";
const std::string kCapaPlain = "+OK\r\nTOP\r\nUIDL\r\n.\r\n";

class FastReceiveTest : public UiTest, protected ServerForm
{
protected:
    std::string cacheFolder = (std::filesystem::path(testing::TempDir()) / "fast-receive-cache").string();

    FastReceiveTest() { std::filesystem::remove_all(cacheFolder); }
    ~FastReceiveTest() override { std::filesystem::remove_all(cacheFolder); }

    void Click(TButton &button)
    {
        Application().HandleEvent([&] { button.Click(); });
    }
    std::vector<Row> Rows()
    {
        std::vector<Row> rows;
        for (int i = 0; i < form->ListView1.Items.Count(); ++i) {
            const TListItem &item = form->ListView1.Items[i];
            Row row { item.Caption() };
            for (int k = 0; k < item.SubItems.Count(); ++k)
                row.emplace_back(item.SubItems[k]);
            rows.push_back(row);
        }
        return rows;
    }
    std::vector<Row> RowsOf(std::initializer_list<int> numbers)
    {
        std::vector<Row> rows;
        for (int n : numbers)
            rows.push_back(kRows[static_cast<std::size_t>(n - 1)]);
        return rows;
    }
    TIdPOP3HeaderCache Cache(const std::string &user = "bob")
    {
        return TIdPOP3HeaderCache(cacheFolder, "127.0.0.1", server.Port(), user);
    }
    std::string CacheFile() { return Cache().FilePath(); }
    // Log-in and STAT for a mailbox of this many messages, up to the CAPA question; the answer
    // to CAPA and what follows are the caller's.
    TScriptedServer &UpToCapa(int count)
    {
        return server.LoginSteps("bob", "secret")
            .Expect("STAT")
            .SendLine("+OK " + std::to_string(count) + " 100")
            .Expect("CAPA");
    }
    // The four messages of kMails on a pipelining server, up to the four TOPs sent in one go.
    void FourTopsSentAhead()
    {
        UpToCapa(4).Send(kCapaPipelining).Expect("LIST").Send(ListAll(kMails));
        for (int n = 1; n <= 4; ++n)
            server.Expect("TOP " + std::to_string(n) + " 0");
    }
    // A mailbox of the first message, whose header is not taken from the cache: its TOP is asked.
    void OneMessageFetched(const std::string &uidlAnswer = UidlAll({ kMails[0] }))
    {
        UpToCapa(1)
            .Send(kCapaPlain)
            .Expect("LIST")
            .Send(ListAll({ kMails[0] }))
            .Expect("UIDL")
            .Send(uidlAnswer)
            .Expect("TOP 1 0")
            .Send(Top(kMails[0]));
    }
    // Connects with the cache on and lists the mailbox.
    void ConnectAndReceive()
    {
        form->Settings.CacheFolder = cacheFolder;
        Click(form->Button1);
        Click(form->Button2);
    }
};

// --- The fast path: the same rows, fewer round trips --------------------------------------------

struct SplitCase {
    const char *name;
    bool pipelining;
    bool byteByByte;
};

class FastPathSplits : public FastReceiveTest, public testing::WithParamInterface<SplitCase>
{
};

TEST_P(FastPathSplits, RowsAreThoseOfOneTopAndListAtATime)
{
    const SplitCase &c = GetParam();
    auto send = [&](const std::string &bytes) -> TScriptedServer & {
        return c.byteByByte ? server.SendChunked(bytes, 1, milliseconds(0)) : server.Send(bytes);
    };
    server.LoginSteps("bob", "secret").Expect("STAT");
    send("+OK 4 9000\r\n").Expect("CAPA");
    send(c.pipelining ? kCapaPipelining : kCapaPlain).Expect("LIST");
    send(ListAll(kMails));
    if (c.pipelining) {
        // All four go out before the first answer comes back.
        for (int n = 1; n <= 4; ++n)
            server.Expect("TOP " + std::to_string(n) + " 0");
        for (const Mail &mail : kMails)
            send(Top(mail));
    } else {
        for (std::size_t k = 0; k < kMails.size(); ++k) {
            server.Expect("TOP " + std::to_string(k + 1) + " 0");
            send(Top(kMails[k]));
        }
    }
    server.Start();
    Click(form->Button1);
    Click(form->Button2);
    EXPECT_TRUE(boxes.empty()) << boxes[0].Text;
    EXPECT_EQ(Rows(), kRows);
    CloseWindowAndFinish();
}

const SplitCase kSplitCases[] = {
    { "pipelined_one_write_each", true, false },
    { "pipelined_byte_by_byte", true, true },
    { "sequential_one_write_each", false, false },
    { "sequential_byte_by_byte", false, true },
};
INSTANTIATE_TEST_SUITE_P(Cases, FastPathSplits, testing::ValuesIn(kSplitCases), CaseName());

TEST_F(FastReceiveTest, GarbledCapaAnswerAnnouncesNothing)
{
    UpToCapa(1).SendLine("what?").Expect("LIST").Send(ListAll({ kMails[0] })).Expect("TOP 1 0").Send(Top(kMails[0]));
    server.Start();
    Click(form->Button1);
    Click(form->Button2);
    EXPECT_TRUE(boxes.empty()) << boxes[0].Text;
    EXPECT_EQ(Rows(), RowsOf({ 1 }));
    CloseWindowAndFinish();
}

TEST_F(FastReceiveTest, RowsAppearWhileASlowPipelinedServerStillAnswers)
{
    int rowsWhileWaiting = -1;
    UpToCapa(2)
        .Send(kCapaPipelining)
        .Expect("LIST")
        .Send(ListAll({ kMails[0], kMails[1] }))
        .Expect("TOP 1 0")
        .Expect("TOP 2 0")
        .Send(Top(kMails[0]))
        .Stall(milliseconds(300))
        .Do([&] { rowsWhileWaiting = form->ListView1.Items.Count(); })
        .Stall(milliseconds(300))
        .Send(Top(kMails[1]));
    server.Start();
    Click(form->Button1);
    Click(form->Button2);
    EXPECT_TRUE(boxes.empty()) << boxes[0].Text;
    EXPECT_EQ(rowsWhileWaiting, 1);
    EXPECT_EQ(Rows(), RowsOf({ 1, 2 }));
    CloseWindowAndFinish();
}

// An error at message 2 of a pipeline: row 1 stays, the error box is the one of a lone TOP, and the
// next command reads its own answer (the replies still on the way were read and dropped), or finds
// the connection closed.
TEST_F(FastReceiveTest, RefusalInThePipelineKeepsTheRowsBeforeAndTheConnectionInStep)
{
    FourTopsSentAhead();
    server.Send(Top(kMails[0]))
        .SendLine("-ERR no such message")
        .Send(Top(kMails[2]))
        .Send(Top(kMails[3]))
        .Expect("RETR 1")
        .Send("+OK\r\nSubject: first whole\r\n\r\nbody\r\n.\r\n");
    server.Start();
    Click(form->Button1);
    Click(form->Button2);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, " no such message\r\n");
    EXPECT_EQ(Rows(), RowsOf({ 1 }));
    form->ListView1.SetItemIndex(0);
    Click(form->Button4);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(form->Edit3.Text(), "first whole");
    CloseWindowAndFinish();
}

TEST_F(FastReceiveTest, CloseInThePipelineKeepsTheRowsBefore)
{
    FourTopsSentAhead();
    server.Send(Top(kMails[0])).Send("+OK\r\nSubject: cut").Close();
    server.Start();
    Click(form->Button1);
    Click(form->Button2);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, "Connection Closed Gracefully.");
    EXPECT_EQ(Rows(), RowsOf({ 1 }));
    CloseWindowAndFinish();
}

// --- Bad lists: the rows of one TOP and LIST per message, never another message's ----------------

struct HostileListCase {
    const char *name;
    std::string list; // the answer to "LIST"
    std::string uidl; // the answer to "UIDL"
    // After each TOP n 0 (every message is fetched: no id can be trusted to name a cached header),
    // whether "LIST n" is asked too.
    std::vector<bool> listAsked;
};

const HostileListCase kHostileLists[] = {
    { "uidl_duplicates", ListAll({ kMails[0], kMails[1] }), "+OK\r\n1 id-a\r\n2 id-a\r\n.\r\n", { false, false } },
    { "uidl_id_of_1000_bytes", ListAll({ kMails[0], kMails[1] }),
        "+OK\r\n1 " + std::string(1000, 'x') + "\r\n2 " + std::string(71, 'y') + "\r\n.\r\n", { false, false } },
    { "uidl_ids_with_control_bytes", ListAll({ kMails[0], kMails[1] }), "+OK\r\n1 id-a\x01\r\n2 id\tb\r\n.\r\n",
        { false, false } },
    { "uidl_number_twice", ListAll({ kMails[0], kMails[1] }), "+OK\r\n1 id-a\r\n1 id-b\r\n.\r\n", { false, false } },
    { "more_entries_than_stat", ListAll({ kMails[0], kMails[1], kMails[2] }), "+OK\r\n3 id-a\r\n.\r\n",
        { false, false } },
    { "fewer_entries_than_stat", "+OK\r\n1 2048\r\n.\r\n", "+OK\r\n.\r\n", { false, true } },
    { "sizes_no_numbers", "+OK\r\n1 2k\r\n2 -5\r\n.\r\n", "+OK\r\n.\r\n", { true, true } },
    { "size_given_twice", "+OK\r\n1 2048\r\n1 2048\r\n2 1023\r\n.\r\n", "+OK\r\n.\r\n", { true, false } },
};

class HostileLists : public FastReceiveTest, public testing::WithParamInterface<HostileListCase>
{
};

TEST_P(HostileLists, GiveTheRowsOfOneTopAndListPerMessage)
{
    const HostileListCase &c = GetParam();
    // A cache that knows id-a as the header of message 4: no bad id may fetch it.
    {
        TIdPOP3HeaderCache cache = Cache();
        cache.Keep("id-a", "Subject: fourth");
        ASSERT_TRUE(cache.Save());
    }
    UpToCapa(2).Send(kCapaPlain).Expect("LIST").Send(c.list).Expect("UIDL").Send(c.uidl);
    for (int n = 1; n <= 2; ++n) {
        server.Expect("TOP " + std::to_string(n) + " 0").Send(Top(kMails[static_cast<std::size_t>(n - 1)]));
        if (c.listAsked[static_cast<std::size_t>(n - 1)])
            server.Expect("LIST " + std::to_string(n))
                .SendLine(
                    "+OK " + std::to_string(n) + " " + std::to_string(kMails[static_cast<std::size_t>(n - 1)].size));
    }
    server.Start();
    ConnectAndReceive();
    EXPECT_TRUE(boxes.empty()) << boxes[0].Text;
    EXPECT_EQ(Rows(), RowsOf({ 1, 2 }));
    CloseWindowAndFinish();
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileLists, testing::ValuesIn(kHostileLists), CaseName());

TEST_F(FastReceiveTest, ListThatRunsOnClosesTheConnection)
{
    UpToCapa(1).SendLine("-ERR").Expect("LIST").Send("+OK\r\n").SendGeneratedUntilClientCloses([](std::string &chunk) {
        chunk.assign(4096 / 8 * 8, 'x');
        for (std::size_t k = 7; k < chunk.size(); k += 8)
            chunk[k - 1] = '\r', chunk[k] = '\n';
        return true;
    });
    server.Start();
    Click(form->Button1);
    Click(form->Button2);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].Text.find("LIST runs to more than 1001 lines"), std::string::npos) << boxes[0].Text;
    EXPECT_TRUE(Rows().empty());
    EXPECT_FALSE(form->IdPOP31.IsConnected());
    CloseWindowAndFinish();
}

// --- The header cache --------------------------------------------------------------------------

// The mailbox changes between two Receives: message a goes, b moves up to number 1, and number 2 is
// a new message c. Only c's header is fetched; b's row is the one its TOP gave.
TEST_F(FastReceiveTest, CacheFetchesOnlyNewHeadersAndDropsRemovedOnes)
{
    const std::vector<Mail> first = { kMails[0], kMails[1] };
    const std::vector<Mail> second = { kMails[1], kMails[2] };
    UpToCapa(2)
        .Send(kCapaPlain)
        .Expect("LIST")
        .Send(ListAll(first))
        .Expect("UIDL")
        .Send(UidlAll(first))
        .Expect("TOP 1 0")
        .Send(Top(first[0]))
        .Expect("TOP 2 0")
        .Send(Top(first[1]))
        .Expect("STAT")
        .SendLine("+OK 2 100")
        .Expect("LIST")
        .Send(ListAll(second))
        .Expect("UIDL")
        .Send(UidlAll(second))
        .Expect("TOP 2 0")
        .Send(Top(second[1]));
    server.Start();
    ConnectAndReceive();
    EXPECT_EQ(Rows(), RowsOf({ 1, 2 }));
    Click(form->Button2);
    EXPECT_TRUE(boxes.empty()) << boxes[0].Text;
    EXPECT_EQ(Rows(), RowsOf({ 2, 3 }));
    CloseWindowAndFinish();

    TIdPOP3HeaderCache cache = Cache();
    cache.Load();
    EXPECT_FALSE(cache.Has("id-a"));
    EXPECT_TRUE(cache.Has("id-b"));
    EXPECT_TRUE(cache.Has("id-c"));
    struct stat folder {
    }, file {};
    ASSERT_EQ(::stat(cacheFolder.c_str(), &folder), 0);
    ASSERT_EQ(::stat(CacheFile().c_str(), &file), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
}

TEST_F(FastReceiveTest, WarmCacheOnAPipeliningServerSendsNoTop)
{
    {
        TIdPOP3HeaderCache cache = Cache();
        for (const Mail &mail : kMails) {
            std::string header;
            for (const std::string &line : mail.header)
                header += (header.empty() ? "" : "\n") + line;
            cache.Keep(mail.id, header);
        }
        ASSERT_TRUE(cache.Save());
    }
    UpToCapa(4)
        .Send(kCapaPipelining)
        // Both go out before the first answer comes back.
        .Expect("LIST")
        .Expect("UIDL")
        .Send(ListAll(kMails))
        .Send(UidlAll(kMails));
    struct stat before {
    };
    ASSERT_EQ(::stat(CacheFile().c_str(), &before), 0);
    server.Start();
    ConnectAndReceive();
    EXPECT_TRUE(boxes.empty()) << boxes[0].Text;
    EXPECT_EQ(Rows(), kRows);
    // Nothing new to keep and nothing gone: the file is not written again.
    struct stat after {
    };
    ASSERT_EQ(::stat(CacheFile().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    CloseWindowAndFinish();
}

struct SpoiledCacheCase {
    const char *name;
    void (*spoil)(const std::string &path);
};

const SpoiledCacheCase kSpoiledCaches[] = {
    { "truncated",
        [](const std::string &path) { std::filesystem::resize_file(path, std::filesystem::file_size(path) - 3); } },
    { "garbled_byte",
        [](const std::string &path) {
            std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(-5, std::ios::end);
            file.put('#');
        } },
    { "foreign_bytes",
        [](const std::string &path) {
            std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string("\x7f"
                                                                                   "ELF\0\0\xff garbage",
                15);
        } },
    { "empty", [](const std::string &path) { std::ofstream(path, std::ios::trunc); } },
};

class SpoiledCache : public FastReceiveTest, public testing::WithParamInterface<SpoiledCacheCase>
{
};

TEST_P(SpoiledCache, IsIgnoredAndRebuilt)
{
    {
        TIdPOP3HeaderCache cache = Cache();
        cache.Keep("id-a", "Subject: from a spoiled file");
        ASSERT_TRUE(cache.Save());
    }
    GetParam().spoil(CacheFile());
    OneMessageFetched();
    server.Start();
    ConnectAndReceive();
    EXPECT_TRUE(boxes.empty()) << boxes[0].Text;
    EXPECT_EQ(Rows(), RowsOf({ 1 }));
    CloseWindowAndFinish();
    TIdPOP3HeaderCache cache = Cache();
    cache.Load();
    EXPECT_TRUE(cache.Has("id-a"));
}

INSTANTIATE_TEST_SUITE_P(Cases, SpoiledCache, testing::ValuesIn(kSpoiledCaches), CaseName());

TEST_F(FastReceiveTest, UnwritableCacheFolderOnlyMeansNoCache)
{
    std::filesystem::create_directories(cacheFolder);
    std::ofstream(cacheFolder + "/file") << "x";
    OneMessageFetched();
    server.Start();
    // A folder below a plain file can be neither made nor written.
    form->Settings.CacheFolder = cacheFolder + "/file/cache";
    Click(form->Button1);
    Click(form->Button2);
    EXPECT_TRUE(boxes.empty()) << boxes[0].Text;
    EXPECT_EQ(Rows(), RowsOf({ 1 }));
    CloseWindowAndFinish();
}

TEST_F(FastReceiveTest, AnotherUsersCacheIsNotUsed)
{
    {
        TIdPOP3HeaderCache cache = Cache("alice");
        cache.Keep("id-a", "Subject: alice's");
        ASSERT_TRUE(cache.Save());
    }
    OneMessageFetched();
    server.Start();
    ConnectAndReceive();
    EXPECT_EQ(Rows(), RowsOf({ 1 }));
    CloseWindowAndFinish();
    // Both users' files are there, each with its own header.
    TIdPOP3HeaderCache alice = Cache("alice");
    alice.Load();
    EXPECT_TRUE(alice.Has("id-a"));
    EXPECT_NE(Cache("alice").FilePath(), CacheFile());
}

TEST_F(FastReceiveTest, UidlRefusedFetchesEveryHeader)
{
    OneMessageFetched("-ERR not here\r\n");
    server.Start();
    ConnectAndReceive();
    EXPECT_TRUE(boxes.empty()) << boxes[0].Text;
    EXPECT_EQ(Rows(), RowsOf({ 1 }));
    CloseWindowAndFinish();
}

} // namespace
