// One message whose Big5 subject cannot be decoded ("=?big5?b?AAAAA?=", five characters where base64
// takes groups of four): the list still goes to its end, that row shows the subject as received,
// and the decoder's error is told once, after the list; in the window (control model) and in the
// console modes, in both readings.
#include "AppTestSupport.h"
#include "app/Program.h"
#include "app/Unit1.h"
#include "os/CodePage.h"
#include "support/MemoryIOHandler.h"
#include "support/NamedCases.h"
#include "support/ScriptedServer.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>
#include <memory>
#include <sstream>

namespace
{

const std::string kPoison = "=?big5?b?AAAAA?=";
const std::string kError = "Uneven size in DecodeToStream.";
// 中文, a subject both readings decode.
const std::string kGoodWord = "=?big5?b?pKSk5Q==?=";

struct PoisonCase {
    const char *name;
    std::vector<int> poisoned; // rows (from 0) of the three whose subject is kPoison
    bool full;
};

const PoisonCase kPoisonCases[] = {
    { "first_design", { 0 }, false },
    { "middle_design", { 1 }, false },
    { "last_design", { 2 }, false },
    { "first_and_last_design", { 0, 2 }, false },
    { "first_full", { 0 }, true },
    { "middle_full", { 1 }, true },
    { "last_full", { 2 }, true },
};

bool Poisoned(const PoisonCase &c, int row)
{
    return std::find(c.poisoned.begin(), c.poisoned.end(), row) != c.poisoned.end();
}

std::string Subject(const PoisonCase &c, int row)
{
    return Poisoned(c, row) ? kPoison : kGoodWord + " " + std::to_string(row + 1);
}

std::string Top(const std::string &subject) { return "+OK\r\nSubject: " + subject + "\r\nFrom: a@b.c\r\n\r\n.\r\n"; }

// The window's model, answered from a script: a server that refuses CAPA and the list of all sizes.
class UndecodedInWindow : public UiTest, public testing::WithParamInterface<PoisonCase>
{
protected:
    std::unique_ptr<os::TCodePageScope> codePage = std::make_unique<os::TCodePageScope>(GetParam().full ? 65001 : 950);
    TMemoryIOHandler server;
    std::unique_ptr<TForm1> form = std::make_unique<TForm1>();

    UndecodedInWindow()
    {
        form->Settings.Reading = GetParam().full ? TReading::Full : TReading::Design;
        std::string script = "-ERR\r\n+OK 3 300\r\n-ERR\r\n";
        for (int row = 0; row < 3; ++row)
            script += Top(Subject(GetParam(), row)) + "+OK " + std::to_string(row + 1) + " 100\r\n";
        server.Feed(script);
        form->IdPOP31.SetIOHandler(&server);
    }
    ~UndecodedInWindow() override
    {
        form->IdPOP31.SetIOHandler(nullptr);
        form.reset();
    }
    // The subject a row shows for a decodable word, in the reading's code page.
    std::string Decoded(int row) const
    {
        return (GetParam().full ? std::string("中文") : std::string("\xA4\xA4\xA4\xE5")) + " "
            + std::to_string(row + 1);
    }
};

TEST_P(UndecodedInWindow, EveryRowIsListedAndTheErrorToldOnce)
{
    Application().HandleEvent([&] { form->Button2.Click(); });
    ASSERT_EQ(form->ListView1.Items.Count(), 3);
    for (int row = 0; row < 3; ++row) {
        const std::string caption = form->ListView1.Items[row].Caption();
        if (!Poisoned(GetParam(), row)) {
            EXPECT_EQ(caption, Decoded(row)) << "row " << row;
        } else {
            EXPECT_EQ(caption, GetParam().full ? "" : kPoison) << "row " << row;
        }
        EXPECT_EQ(form->ListView1.Items[row].SubItems[2], "0k") << "row " << row;
    }
    // The full reading decodes words leniently and never fails: there is nothing to tell.
    if (GetParam().full) {
        EXPECT_TRUE(boxes.empty());
        return;
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, kError);
    EXPECT_EQ(boxes[0].Icon, TMsgBoxIcon::Error);
}

INSTANTIATE_TEST_SUITE_P(Cases, UndecodedInWindow, testing::ValuesIn(kPoisonCases), CaseName());

// View of the message itself shows all of it, the subject as received, and tells the error after.
TEST(UndecodedView, ShowsTheWholeMessageThenTellsTheError)
{
    std::ostringstream out, err;
    TConsoleBackend backend(out, err);
    TestBackendScope scope(backend);
    os::TCodePageScope codePage(950);
    TMemoryIOHandler server;
    auto form = std::make_unique<TForm1>();
    server.Feed("-ERR\r\n+OK 1 100\r\n-ERR\r\n" + Top(kGoodWord) + "+OK 1 100\r\n+OK\r\nFrom: " + kPoison
        + " <a@b.c>\r\nSubject: " + kPoison + "\r\n\r\nthe body\r\n.\r\n");
    form->IdPOP31.SetIOHandler(&server);
    Application().HandleEvent([&] { form->Button2.Click(); });
    ASSERT_TRUE(scope.boxes.empty());
    form->ListView1.SetItemIndex(0);
    Application().HandleEvent([&] { form->Button4.Click(); });
    form->IdPOP31.SetIOHandler(nullptr);
    EXPECT_EQ(form->Edit1.Text(), kPoison + " <a@b.c>");
    EXPECT_EQ(form->Edit3.Text(), kPoison);
    EXPECT_EQ(form->RichEdit1.Lines.Text(), "the body\r\n");
    ASSERT_EQ(scope.boxes.size(), 1u);
    EXPECT_EQ(scope.boxes[0].Text, kError);
}

// The console modes against a scripted server on loopback: every row printed, the error a warning
// on stderr, exit 0.
class UndecodedInConsole : public testing::TestWithParam<PoisonCase>
{
protected:
    TScriptedServer server;
    std::string out;
    std::string err;

    int Run(std::vector<std::string> mode)
    {
        std::vector<std::string> arguments = { "--host", "127.0.0.1", "--port", std::to_string(server.Port()), "--user",
            "bob", "--reading", GetParam().full ? "full" : "design" };
        arguments.insert(arguments.end(), mode.begin(), mode.end());
        TConsoleRun run = RunConsoleMode(arguments, "pw");
        server.Finish();
        out = run.out;
        err = run.err;
        return run.status;
    }
    void ThreeMessages()
    {
        server.LoginSteps("bob", "pw").Stat("+OK 3 300").PerMessageListing();
        for (int row = 0; row < 3; ++row)
            server.Expect("TOP " + std::to_string(row + 1) + " 0")
                .Send(Top(Subject(GetParam(), row)))
                .Expect("LIST " + std::to_string(row + 1))
                .SendLine("+OK " + std::to_string(row + 1) + " 2048");
    }
    std::string Row(int row) const
    {
        // The full reading decodes the word leniently, to NUL bytes, which it drops.
        const std::string subject
            = Poisoned(GetParam(), row) ? (GetParam().full ? "" : kPoison) : "中文 " + std::to_string(row + 1);
        return subject + "\ta@b.c\t08:00:00\t2k\n";
    }
    std::string Warning() const { return GetParam().full ? "" : kError + "\n"; }
};

TEST_P(UndecodedInConsole, ListPrintsEveryRowAndWarns)
{
    ThreeMessages();
    server.Expect("QUIT");
    server.Start();
    EXPECT_EQ(Run({ "--list" }), 0);
    EXPECT_EQ(out, Row(0) + Row(1) + Row(2));
    EXPECT_EQ(err, Warning());
}

// A message after the poisoned one can be viewed.
TEST_P(UndecodedInConsole, ViewOfTheLastMessageWorks)
{
    ThreeMessages();
    server.Expect("RETR 3").Send("+OK\r\nSubject: last\r\n\r\nhello\r\n.\r\n").Expect("QUIT");
    server.Start();
    EXPECT_EQ(Run({ "--view", "3" }), 0);
    EXPECT_EQ(out, "From: \nDate: 12/30/99\nSubject: last\n\nhello\n");
    EXPECT_EQ(err, Warning());
}

INSTANTIATE_TEST_SUITE_P(Cases, UndecodedInConsole, testing::ValuesIn(kPoisonCases), CaseName());

} // namespace
