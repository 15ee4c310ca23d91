// Receive on servers that offer the fast path (CAPA, the lists of all sizes and unique ids,
// PIPELINING) and with the header cache: the same rows and errors as one TOP and LIST per message.
#include "ServerForm.h"
#include "os/Charset.h"
#include "pop3/IdPOP3HeaderCache.h"
#include "support/NamedCases.h"
#include "support/TLSRelay.h"
#include "ui/UiTestSupport.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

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
        return TIdPOP3HeaderCache(cacheFolder, "127.0.0.1", server.Port(), user, psNone);
    }
    std::string CacheFile() { return Cache().FilePath(); }
    // A cache file of bob's with the headers of mails, remembering capabilities when given.
    void WriteCache(const std::vector<Mail> &mails, const std::optional<TIdPOP3Capabilities> &capabilities)
    {
        TIdPOP3HeaderCache cache = Cache();
        for (const Mail &mail : mails) {
            std::string header;
            for (const std::string &line : mail.header)
                header += (header.empty() ? "" : "\n") + line;
            cache.Keep(mail.id, header);
        }
        if (capabilities)
            cache.SetCapabilities(*capabilities);
        ASSERT_TRUE(cache.Save());
    }
    static std::string ReadAll(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::string> FolderFiles()
    {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(cacheFolder))
            names.push_back(entry.path().filename().string());
        return names;
    }
    // Log-in, CAPA answered with capabilities (the bytes as sent), and STAT for a mailbox of this
    // many messages; what follows is the caller's.
    TScriptedServer &UpToList(int count, const std::string &capabilities)
    {
        return server.LoginSteps("bob", "secret")
            .Expect("CAPA")
            .Send(capabilities)
            .Expect("STAT")
            .SendLine("+OK " + std::to_string(count) + " 100");
    }
    // The four messages of kMails on a pipelining server, up to the four TOPs sent in one go.
    void FourTopsSentAhead()
    {
        UpToList(4, kCapaPipelining).Expect("LIST").Send(ListAll(kMails));
        for (int n = 1; n <= 4; ++n)
            server.Expect("TOP " + std::to_string(n) + " 0");
    }
    // A mailbox of the first message, whose header is not taken from the cache: its TOP is asked.
    void OneMessageFetched(const std::string &uidlAnswer = UidlAll({ kMails[0] }))
    {
        UpToList(1, kCapaPlain)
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
    server.LoginSteps("bob", "secret").Expect("CAPA");
    send(c.pipelining ? kCapaPipelining : kCapaPlain).Expect("STAT");
    send("+OK 4 9000\r\n").Expect("LIST");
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
    UpToList(1, "what?\r\n").Expect("LIST").Send(ListAll({ kMails[0] })).Expect("TOP 1 0").Send(Top(kMails[0]));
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
    UpToList(2, kCapaPipelining)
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

// Many messages with large headers, from a server whose CAPA answer comes late (the link looks slow,
// so the commands go ahead in batches of the largest size) and that reads through a small receive
// buffer, a command at a time, answering each before it reads the next: the batch waits on its way
// while megabytes of replies come back. Every row still comes, in order. (On loopback the client's
// send buffer takes a whole batch; that a write which must wait receives meanwhile is shown over a
// stand-in socket in WriteWhileReadingTest.)
TEST_F(FastReceiveTest, ServerThatReadsSlowlyWhileItsRepliesWaitGivesEveryRow)
{
    constexpr int kCount = 3000;
    std::vector<Mail> mails;
    for (int n = 1; n <= kCount; ++n)
        mails.push_back({ "id-" + std::to_string(n),
            { "Subject: message " + std::to_string(n), "From: a@b.c", "X-Pad: " + std::string(900, 'x') }, 100 });
    server.SetReceiveBuffer(4096);
    server.LoginSteps("bob", "secret")
        .Expect("CAPA")
        .Stall(milliseconds(100))
        .Send(kCapaPipelining)
        .Expect("STAT")
        .SendLine("+OK " + std::to_string(kCount) + " 100")
        .Expect("LIST")
        .Send(ListAll(mails));
    for (int n = 1; n <= kCount; ++n)
        server.Expect("TOP " + std::to_string(n) + " 0").Send(Top(mails[static_cast<std::size_t>(n - 1)]));
    server.Start();
    Click(form->Button1);
    Click(form->Button2);
    EXPECT_TRUE(boxes.empty()) << boxes[0].Text;
    const std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kCount));
    for (int n = 1; n <= kCount; ++n)
        ASSERT_EQ(rows[static_cast<std::size_t>(n - 1)][0], "message " + std::to_string(n));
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
    UpToList(2, kCapaPlain).Expect("LIST").Send(c.list).Expect("UIDL").Send(c.uidl);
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
    UpToList(1, "-ERR\r\n").Expect("LIST").Send("+OK\r\n").SendGeneratedUntilClientCloses([](std::string &chunk) {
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
    UpToList(2, kCapaPlain)
        .Expect("LIST")
        .Send(ListAll(first))
        .Expect("UIDL")
        .Send(UidlAll(first))
        .Expect("TOP 1 0")
        .Send(Top(first[0]))
        .Expect("TOP 2 0")
        .Send(Top(first[1]))
        // The connection knows the capabilities now: the count comes from LIST, and no CAPA again.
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

// --- Capabilities remembered by the cache: the count from LIST, CAPA only for a TOP -------------

const TIdPOP3Capabilities kRememberPipelining { true, true };
const TIdPOP3Capabilities kRememberNoPipelining { false, true };

struct RememberedCase {
    const char *name;
    // What the cache file remembers (nothing: a file written before it knew them), and how many of
    // kMails it holds the headers of; the mailbox holds all four.
    std::optional<TIdPOP3Capabilities> remembered;
    std::size_t cached;
    // Everything after the login.
    std::function<void(TScriptedServer &)> dialogue;
};

const RememberedCase kRememberedCases[] = {
    { "pipelining_all_cached", kRememberPipelining, 4,
        [](TScriptedServer &s) {
            // Both in one write, and nothing else: no STAT, no CAPA, no TOP.
            s.Expect("LIST").Expect("UIDL").Send(ListAll(kMails)).Send(UidlAll(kMails));
        } },
    { "no_pipelining_all_cached", kRememberNoPipelining, 4,
        [](TScriptedServer &s) {
            s.Expect("LIST").ExpectQuiet(milliseconds(100)).Send(ListAll(kMails)).Expect("UIDL").Send(UidlAll(kMails));
        } },
    { "pipelining_new_message", kRememberPipelining, 3,
        [](TScriptedServer &s) {
            s.Expect("LIST")
                .Expect("UIDL")
                .Send(ListAll(kMails))
                .Send(UidlAll(kMails))
                .Expect("CAPA")
                .Send(kCapaPipelining)
                .Expect("TOP 4 0")
                .Send(Top(kMails[3]));
        } },
    { "no_pipelining_new_message", kRememberNoPipelining, 3,
        [](TScriptedServer &s) {
            s.Expect("LIST")
                .Send(ListAll(kMails))
                .Expect("UIDL")
                .Send(UidlAll(kMails))
                .Expect("CAPA")
                .Send(kCapaPlain)
                .Expect("TOP 4 0")
                .Send(Top(kMails[3]));
        } },
    // Without unique ids no header can come from the cache: every one is fetched.
    { "no_uidl", TIdPOP3Capabilities { true, false }, 4,
        [](TScriptedServer &s) {
            s.Expect("LIST").Send(ListAll(kMails)).Expect("CAPA").Send("+OK\r\nPIPELINING\r\n.\r\n");
            for (int n = 1; n <= 4; ++n)
                s.Expect("TOP " + std::to_string(n) + " 0");
            for (const Mail &mail : kMails)
                s.Send(Top(mail));
        } },
    // STAT, LIST and UIDL in one round trip: no answer comes before all three are read.
    { "nothing_remembered", std::nullopt, 4,
        [](TScriptedServer &s) {
            s.Expect("CAPA")
                .Send(kCapaPipelining)
                .Expect("STAT")
                .SendLine("+OK 4 9000")
                .Expect("LIST")
                .Expect("UIDL")
                .Send(ListAll(kMails))
                .Send(UidlAll(kMails));
        } },
    { "cold_cache", std::nullopt, 0,
        [](TScriptedServer &s) {
            s.Expect("CAPA")
                .Send(kCapaPlain)
                .Expect("STAT")
                .SendLine("+OK 4 9000")
                .Expect("LIST")
                .Send(ListAll(kMails))
                .Expect("UIDL")
                .Send(UidlAll(kMails));
            for (std::size_t k = 0; k < kMails.size(); ++k)
                s.Expect("TOP " + std::to_string(k + 1) + " 0").Send(Top(kMails[k]));
        } },
};

class Remembered : public FastReceiveTest, public testing::WithParamInterface<RememberedCase>
{
};

TEST_P(Remembered, SendsTheFewestCommandsForTheSameRows)
{
    const RememberedCase &c = GetParam();
    if (c.cached > 0 || c.remembered)
        WriteCache({ kMails.begin(), kMails.begin() + static_cast<std::ptrdiff_t>(c.cached) }, c.remembered);
    server.LoginSteps("bob", "secret");
    c.dialogue(server);
    server.Start();
    ConnectAndReceive();
    EXPECT_TRUE(boxes.empty()) << boxes[0].Text;
    EXPECT_EQ(Rows(), kRows);
    CloseWindowAndFinish();
    // The next list knows every header, and the capabilities.
    TIdPOP3HeaderCache cache = Cache();
    cache.Load();
    const bool idsAsked = !c.remembered || c.remembered->UIDL;
    for (const Mail &mail : kMails)
        EXPECT_EQ(cache.Has(mail.id), idsAsked) << mail.id;
    EXPECT_TRUE(cache.Capabilities());
    EXPECT_EQ(FolderFiles().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, Remembered, testing::ValuesIn(kRememberedCases), CaseName());

// A refused STAT sent together with LIST and UIDL: the error is shown, their answers are read past,
// and the connection serves the next Receive.
TEST_F(FastReceiveTest, RefusedCountAmongPipelinedCommandsLeavesTheConnectionInStep)
{
    server.LoginSteps("bob", "secret")
        .Expect("CAPA")
        .Send(kCapaPipelining)
        .Expect("STAT")
        .Expect("LIST")
        .Expect("UIDL")
        .SendLine("-ERR busy")
        .Send(ListAll(kMails))
        .Send(UidlAll(kMails))
        // CAPA was asked on this connection: with the cache, the count now comes from LIST.
        .Expect("LIST")
        .Expect("UIDL")
        .Send("+OK\r\n.\r\n+OK\r\n.\r\n");
    server.Start();
    ConnectAndReceive();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, " busy\r\n");
    EXPECT_TRUE(Rows().empty());
    Click(form->Button2);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].Text, "\xAB\x48\xBD\x63\xA4\xBA\xA8\x53\xA6\xB3\xB6\x6C\xA5\xF3"); // 信箱內沒有郵件
    EXPECT_TRUE(form->IdPOP31.IsConnected());
    CloseWindowAndFinish();
}

// A list that needs nothing new leaves the file as it was: not even written again.
TEST_F(FastReceiveTest, WarmListLeavesTheFileAlone)
{
    WriteCache(kMails, kRememberPipelining);
    server.LoginSteps("bob", "secret").Expect("LIST").Expect("UIDL").Send(ListAll(kMails)).Send(UidlAll(kMails));
    struct stat before {
    };
    ASSERT_EQ(::stat(CacheFile().c_str(), &before), 0);
    server.Start();
    ConnectAndReceive();
    EXPECT_EQ(Rows(), kRows);
    struct stat after {
    };
    ASSERT_EQ(::stat(CacheFile().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    CloseWindowAndFinish();
}

// The connection remembers what CAPA said; a second list on it asks CAPA only when a TOP is due and
// CAPA was never asked.
TEST_F(FastReceiveTest, SecondListAsksCapaOnceForItsFirstTop)
{
    WriteCache(kMails, kRememberNoPipelining);
    // Message 3 is replaced by a new one with the same header.
    const std::vector<Mail> renewed = { kMails[0], kMails[1], { "id-new", kMails[2].header, 0 }, kMails[3] };
    server.LoginSteps("bob", "secret")
        .Expect("LIST")
        .Send(ListAll(kMails))
        .Expect("UIDL")
        .Send(UidlAll(kMails))
        .Expect("LIST")
        .Send(ListAll(kMails))
        .Expect("UIDL")
        .Send(UidlAll(renewed))
        .Expect("CAPA")
        .Send(kCapaPipelining)
        .Expect("TOP 3 0")
        .Send(Top(kMails[2]))
        // What CAPA said holds for the connection.
        .Expect("LIST")
        .Expect("UIDL")
        .Send(ListAll(kMails))
        .Send(UidlAll(renewed));
    server.Start();
    ConnectAndReceive();
    EXPECT_EQ(Rows(), kRows);
    Click(form->Button2);
    EXPECT_EQ(Rows(), kRows);
    Click(form->Button2);
    EXPECT_TRUE(boxes.empty()) << boxes[0].Text;
    EXPECT_EQ(Rows(), kRows);
    CloseWindowAndFinish();
}

// A LIST answer that cannot give the count: STAT gives it, and the list goes on as it would have
// after STAT (sizes the answer did not give asked one by one), with the same rows.
struct UnusableListCase {
    const char *name;
    std::string list;
    std::vector<int> askedSizes;
};

const UnusableListCase kUnusableLists[] = {
    { "refused", "-ERR not now\r\n", { 1, 2, 3, 4 } },
    { "gap", "+OK\r\n1 2048\r\n3 1048576\r\n4 5000\r\n.\r\n", { 2 } },
    { "out_of_order", "+OK\r\n2 1023\r\n1 2048\r\n3 1048576\r\n4 5000\r\n.\r\n", {} },
    { "size_no_number", "+OK\r\n1 2048\r\n2 1k\r\n3 1048576\r\n4 5000\r\n.\r\n", { 2 } },
    { "number_twice", "+OK\r\n1 2048\r\n2 1023\r\n2 1023\r\n3 1048576\r\n4 5000\r\n.\r\n", { 2 } },
};

class UnusableLists : public FastReceiveTest, public testing::WithParamInterface<UnusableListCase>
{
};

TEST_P(UnusableLists, FallBackToStat)
{
    const UnusableListCase &c = GetParam();
    WriteCache(kMails, kRememberPipelining);
    server.LoginSteps("bob", "secret")
        .Expect("LIST")
        .Expect("UIDL")
        .Send(c.list)
        .Send(UidlAll(kMails))
        .Expect("STAT")
        .SendLine("+OK 4 9000");
    // CAPA was not asked on this connection: nothing goes ahead of its turn.
    for (int n : c.askedSizes) {
        const std::string number = std::to_string(n);
        server.Expect("LIST " + number)
            .ExpectQuiet(milliseconds(20))
            .SendLine("+OK " + number + " " + std::to_string(kMails[static_cast<std::size_t>(n - 1)].size));
    }
    server.Start();
    ConnectAndReceive();
    EXPECT_TRUE(boxes.empty()) << boxes[0].Text;
    EXPECT_EQ(Rows(), kRows);
    CloseWindowAndFinish();
}

INSTANTIATE_TEST_SUITE_P(Cases, UnusableLists, testing::ValuesIn(kUnusableLists), CaseName());

// More messages than a list holds: the rows up to the limit, then the error that STAT's count
// would have given.
TEST_F(FastReceiveTest, ListPastTheRowLimitStopsThereAsAfterStat)
{
    WriteCache(kMails, kRememberPipelining);
    form->ListLimits.Rows = 2;
    server.LoginSteps("bob", "secret").Expect("LIST").Expect("UIDL").Send(ListAll(kMails)).Send(UidlAll(kMails));
    server.Start();
    ConnectAndReceive();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, "The mailbox holds 4 messages; the list stops after the first 2.");
    EXPECT_EQ(Rows(), RowsOf({ 1, 2 }));
    CloseWindowAndFinish();
}

// A LIST answer that runs on far past the row limit is not read to its end; and the cache, which
// led the list to ask LIST first, is removed, so that the next list begins with STAT.
TEST_F(FastReceiveTest, ListRunningOnPastTheRowLimitClosesAndForgetsTheCache)
{
    WriteCache(kMails, kRememberNoPipelining);
    form->ListLimits.Rows = 2;
    form->IdPOP31.MaxReplyLines = 3;
    server.LoginSteps("bob", "secret")
        .Expect("LIST")
        .Send("+OK\r\n")
        .SendGeneratedUntilClientCloses([n = 0](std::string &chunk) mutable {
            chunk = std::to_string(++n) + " 100\r\n";
            return true;
        });
    server.Start();
    ConnectAndReceive();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].Text.find("LIST runs to more than 5 lines"), std::string::npos) << boxes[0].Text;
    EXPECT_TRUE(Rows().empty());
    EXPECT_FALSE(form->IdPOP31.IsConnected());
    CloseWindowAndFinish();
    EXPECT_FALSE(std::filesystem::exists(CacheFile()));
}

// The server closes while the pipelined LIST and UIDL are answered: the error box of a close, no
// rows, and the cache as it was, with no temporary file beside it.
TEST_F(FastReceiveTest, CloseDuringPipelinedListAndUidl)
{
    WriteCache(kMails, kRememberPipelining);
    const std::string before = ReadAll(CacheFile());
    server.LoginSteps("bob", "secret").Expect("LIST").Expect("UIDL").Send("+OK\r\n1 2048\r\n2 10").Close();
    server.Start();
    ConnectAndReceive();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, "Connection Closed Gracefully.");
    EXPECT_TRUE(Rows().empty());
    CloseWindowAndFinish();
    EXPECT_EQ(ReadAll(CacheFile()), before);
    EXPECT_EQ(FolderFiles().size(), 1u);
}

// A failed list after new headers were kept: the partly written new file goes, the old one stays.
TEST_F(FastReceiveTest, FailedListLeavesNoTemporaryFile)
{
    WriteCache({ kMails[0] }, kRememberNoPipelining);
    const std::string before = ReadAll(CacheFile());
    server.LoginSteps("bob", "secret")
        .Expect("LIST")
        .Send(ListAll(kMails))
        .Expect("UIDL")
        .Send(UidlAll(kMails))
        .Expect("CAPA")
        .Send(kCapaPlain)
        .Expect("TOP 2 0")
        .Send(Top(kMails[1]))
        .Expect("TOP 3 0")
        .SendLine("-ERR gone");
    server.Start();
    ConnectAndReceive();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(Rows(), RowsOf({ 1, 2 }));
    CloseWindowAndFinish();
    EXPECT_EQ(ReadAll(CacheFile()), before);
    EXPECT_EQ(FolderFiles().size(), 1u);
}

// The file is cut in place after it was checked (nothing of ours writes so): the headers it can no
// longer give are fetched with TOP, the commands already sent ahead are read, dropped and sent
// again after it, and the rows are the same.
TEST_F(FastReceiveTest, HeaderCutAfterLoadIsFetched)
{
    WriteCache({ kMails[1], kMails[2] }, kRememberPipelining);
    server.LoginSteps("bob", "secret")
        .Expect("LIST")
        .Expect("UIDL")
        .Do([&] {
            const std::string bytes = ReadAll(CacheFile());
            std::filesystem::resize_file(CacheFile(), bytes.find("Subject: third") + 1);
        })
        .Send(ListAll(kMails))
        .Send(UidlAll(kMails))
        .Expect("CAPA")
        .Send(kCapaPipelining)
        .Expect("TOP 1 0")
        .Expect("TOP 4 0")
        .Send(Top(kMails[0]))
        .Send(Top(kMails[3]))
        .Expect("TOP 3 0")
        .Expect("TOP 4 0")
        .Send(Top(kMails[2]))
        .Send(Top(kMails[3]));
    server.Start();
    ConnectAndReceive();
    EXPECT_TRUE(boxes.empty()) << boxes[0].Text;
    EXPECT_EQ(Rows(), kRows);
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

// --- What the cache trusts -----------------------------------------------------------------------

// Headers a plaintext list kept (a man in the middle forged this subject) never show in a session
// with STLS to the same server, port and user: it fetches its own.
TEST_F(FastReceiveTest, HeadersFetchedWithoutTLSAreNotReusedWithTLS)
{
    const Mail real { "id-a", { "Subject: real", "From: a@b.c" }, 100 };
    server.SendLine("+OK ready")
        .Expect("STLS")
        .SendLine("+OK go ahead")
        .AnswerIfAsked("CAPA", "-ERR")
        .Expect("USER bob")
        .SendLine("+OK")
        .Expect("PASS secret")
        .SendLine("+OK")
        .Expect("CAPA")
        .Send(kCapaPlain)
        .Expect("STAT")
        .SendLine("+OK 1 100")
        .Expect("LIST")
        .Send(ListAll({ real }))
        .Expect("UIDL")
        .Send(UidlAll({ real }))
        .Expect("TOP 1 0")
        .Send(Top(real));
    server.Start();
    TTLSRelay relay(server.Port(), TTLSRelay::Mode::kAfterSTLS);
    relay.Start();
    {
        TIdPOP3HeaderCache plaintext(cacheFolder, "localhost", relay.Port(), "bob", psNone);
        plaintext.Keep("id-a", "Subject: forged\nFrom: a@b.c");
        plaintext.SetCapabilities(kRememberNoPipelining);
        ASSERT_TRUE(plaintext.Save());
    }
    form->Settings.MailHost = "localhost";
    form->Settings.MailPort = relay.Port();
    form->Settings.MailSecurity = psSTLS;
    form->Settings.MailCAFile = TestCertificates().ca;
    ConnectAndReceive();
    EXPECT_TRUE(boxes.empty()) << boxes[0].Text;
    ASSERT_EQ(form->ListView1.Items.Count(), 1);
    EXPECT_EQ(form->ListView1.Items[0].Caption(), "real");
    form.reset();
    relay.Finish();
    server.Finish();
    EXPECT_EQ(FolderFiles().size(), 2u);
}

// A cache folder or file someone else could write is not used: the list goes on as without a
// cache, the user is told once, and nothing is written there.
struct SharedCacheCase {
    const char *name;
    bool needsRoot;
    bool file; // else the folder
    void (*share)(const std::string &path);
};

const SharedCacheCase kSharedCaches[] = {
    { "folder_all_may_write", false, false,
        [](const std::string &path) { std::filesystem::permissions(path, std::filesystem::perms::all); } },
    { "file_of_another_user", true, true,
        [](const std::string &path) { ASSERT_EQ(::chown(path.c_str(), 4242, -1), 0); } },
};

class SharedCaches : public FastReceiveTest, public testing::WithParamInterface<SharedCacheCase>
{
};

TEST_P(SharedCaches, AreNotUsedAndTheUserIsToldOnce)
{
    if (GetParam().needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "staging another user's file takes chown, which needs root";
    // A forged row, as someone who can write there would leave it.
    WriteCache({ { "id-a", { "Subject: forged" }, 0 } }, kRememberPipelining);
    const std::string path = GetParam().file ? CacheFile() : cacheFolder;
    GetParam().share(path);
    const std::string before = ReadAll(CacheFile());
    // No cache: the count from STAT, no ids asked, each header fetched; twice on one connection.
    UpToList(1, kCapaPlain).Expect("LIST").Send(ListAll({ kMails[0] })).Expect("TOP 1 0").Send(Top(kMails[0]));
    server.Stat("+OK 1 100", false).Expect("LIST").Send(ListAll({ kMails[0] }));
    server.Expect("TOP 1 0").Send(Top(kMails[0]));
    server.Start();
    ConnectAndReceive();
    Click(form->Button2);
    EXPECT_EQ(Rows(), RowsOf({ 1 }));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Icon, TMsgBoxIcon::Warning);
    EXPECT_EQ(boxes[0].Text.rfind("The header cache " + os::Utf8ToCodePage(path) + " is not yours alone", 0), 0u)
        << boxes[0].Text;
    CloseWindowAndFinish();
    EXPECT_EQ(ReadAll(CacheFile()), before);
    EXPECT_EQ(FolderFiles().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, SharedCaches, testing::ValuesIn(kSharedCaches), CaseName());

// A cached header far past what a fetched one may take (which made every later list fail) is
// fetched again, and the file written anew without it.
TEST_F(FastReceiveTest, ACachedHeaderPastTheLimitIsFetchedAgain)
{
    const std::string huge = "Subject: " + std::string(TIdPOP3::DefaultMaxHeaderSize, 'x');
    WriteCache({ { "id-a", { huge }, 0 } }, kRememberNoPipelining);
    server.LoginSteps("bob", "secret")
        .Expect("LIST")
        .Send(ListAll({ kMails[0] }))
        .Expect("UIDL")
        .Send(UidlAll({ kMails[0] }))
        .Expect("CAPA")
        .Send(kCapaPlain)
        .Expect("TOP 1 0")
        .Send(Top(kMails[0]));
    server.Start();
    ConnectAndReceive();
    EXPECT_TRUE(boxes.empty()) << boxes[0].Text;
    EXPECT_EQ(Rows(), RowsOf({ 1 }));
    CloseWindowAndFinish();
    EXPECT_LT(std::filesystem::file_size(CacheFile()), 1000u);
    TIdPOP3HeaderCache cache = Cache();
    cache.Load();
    std::string header;
    ASSERT_TRUE(cache.Reuse("id-a", header));
    EXPECT_EQ(header.substr(0, 21), "Subject: =?big5?B?pKS");
}

// --- Answers out of step -------------------------------------------------------------------------

const std::string kOutOfStep = "The server sent data that no command asked for, so its answers no longer match the "
                               "commands; the connection was closed.";

struct OutOfStepCase {
    const char *name;
    // The mails whose headers the cache holds before the list; the mailbox holds the first two.
    std::size_t cached;
    // Everything after the login; the server answers one command twice, then waits for the close.
    std::function<void(TScriptedServer &)> dialogue;
};

const std::vector<Mail> kTwo = { kMails[0], kMails[1] };

const OutOfStepCase kOutOfStepCases[] = {
    { "top_answered_twice", 0,
        [](TScriptedServer &s) {
            s.Expect("CAPA")
                .Send(kCapaPlain)
                .Expect("STAT")
                .SendLine("+OK 2 300")
                .Expect("LIST")
                .Send(ListAll(kTwo))
                .Expect("UIDL")
                .Send(UidlAll(kTwo))
                .Expect("TOP 1 0")
                .Send(Top(kMails[0]) + Top(kMails[0]));
        } },
    // Every answer after the doubled one is one place off; the last is left over.
    { "pipelined_top_answered_twice", 0,
        [](TScriptedServer &s) {
            s.Expect("CAPA")
                .Send(kCapaPipelining)
                .Expect("STAT")
                .SendLine("+OK 2 300")
                .Expect("LIST")
                .Expect("UIDL")
                .Send(ListAll(kTwo) + UidlAll(kTwo))
                .Expect("TOP 1 0")
                .Expect("TOP 2 0")
                .Send(Top(kMails[0]) + Top(kMails[0]) + Top(kMails[1]));
        } },
    { "list_answered_twice", 2, [](TScriptedServer &s) { s.Expect("LIST").Send(ListAll(kTwo) + ListAll(kTwo)); } },
    // Every header from the cache: the UIDL answer is the last the list asks for.
    { "uidl_answered_twice", 2,
        [](TScriptedServer &s) {
            s.Expect("LIST").Send(ListAll(kTwo)).Expect("UIDL").Send(UidlAll(kTwo) + UidlAll(kTwo));
        } },
};

class OutOfStep : public FastReceiveTest, public testing::WithParamInterface<OutOfStepCase>
{
};

TEST_P(OutOfStep, ClosesTheConnectionAndKeepsNothing)
{
    if (GetParam().cached > 0)
        WriteCache(
            { kMails.begin(), kMails.begin() + static_cast<std::ptrdiff_t>(GetParam().cached) }, kRememberNoPipelining);
    const std::string before = GetParam().cached > 0 ? ReadAll(CacheFile()) : "";
    server.LoginSteps("bob", "secret");
    GetParam().dialogue(server);
    server.ExpectClose();
    server.Start();
    ConnectAndReceive();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, kOutOfStep);
    EXPECT_FALSE(form->IdPOP31.IsConnected());
    server.Finish();
    EXPECT_EQ(std::filesystem::exists(CacheFile()) ? ReadAll(CacheFile()) : "", before);
    CloseWindowAndFinish();
}

INSTANTIATE_TEST_SUITE_P(Cases, OutOfStep, testing::ValuesIn(kOutOfStepCases), CaseName());

// Over TLS the check looks at decrypted data only: the session tickets the server sends after the
// handshake are no answer (the login and list go on past them), the doubled TOP answer is one.
TEST_F(FastReceiveTest, AnAnswerTooManyIsFoundOverTLSAndSessionTicketsAreNone)
{
    server.LoginSteps("bob", "secret");
    kOutOfStepCases[0].dialogue(server);
    server.ExpectClose();
    server.Start();
    TTLSRelay relay(server.Port());
    relay.Start();
    form->Settings.MailHost = "localhost";
    form->Settings.MailPort = relay.Port();
    form->Settings.MailSecurity = psTLS;
    form->Settings.MailCAFile = TestCertificates().ca;
    ConnectAndReceive();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, kOutOfStep);
    EXPECT_EQ(Rows(), RowsOf({ 1 }));
    form.reset();
    relay.Finish();
    server.Finish();
    EXPECT_TRUE(!std::filesystem::exists(cacheFolder) || FolderFiles().empty());
}

// A RETR answered twice: the next View would show the leftover copy as its message; it finds the
// connection out of step instead.
TEST_F(FastReceiveTest, ARetrAnsweredTwiceEndsTheNextCommand)
{
    const std::string message = "+OK\r\nSubject: one\r\n\r\nbody\r\n.\r\n";
    UpToList(2, kCapaPlain).Expect("LIST").Send(ListAll(kTwo));
    server.Expect("TOP 1 0").Send(Top(kMails[0])).Expect("TOP 2 0").Send(Top(kMails[1]));
    server.Expect("RETR 1").Send(message + message).ExpectClose();
    server.Start();
    Click(form->Button1);
    Click(form->Button2);
    form->ListView1.SetItemIndex(0);
    Click(form->Button4);
    EXPECT_EQ(form->Edit3.Text(), "one");
    EXPECT_TRUE(boxes.empty()) << boxes[0].Text;
    form->ListView1.SetItemIndex(1);
    Click(form->Button4);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, kOutOfStep);
    CloseWindowAndFinish();
}

} // namespace
