// --view N --save-attachments DIR: every attachment of the message lands in DIR under a name that
// stays in DIR, never replacing a file, byte for byte as the reader stored it.
#include "AppTestSupport.h"
#include "app/AttachmentFiles.h"
#include "message/IdMessage.h"
#include "os/TempFiles.h"
#include "support/NamedCases.h"
#include "support/ScriptedServer.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

namespace
{

namespace fs = std::filesystem;

struct NameCase {
    const char *name;
    std::string given; // code-page bytes, as the message names the attachment
    std::string saved; // UTF-8
};

const std::string kLongStem(396, 'n');

const NameCase kNames[] = {
    { "ParentFolders", "../../etc/passwd", "passwd" },
    { "AbsolutePath", "/abs/path.txt", "path.txt" },
    { "BackslashFolders", "C:\\dir\\file.doc", "file.doc" },
    { "ControlBytes",
        std::string("a\x01"
                    "b\x7F\x00.txt",
            9),
        "a_b__.txt" },
    { "Empty", "", "attachment" },
    { "OnlyDots", "..", "attachment" },
    { "LeadingDot", ".bashrc", "bashrc" },
    { "Big5", "\xB3\xF8\xA7\x69.txt", "報告.txt" },
    // 許 ends in the byte of "\", which must not cut the name.
    { "Big5TrailByteLikeBackslash", "\xB3\x5C.txt", "許.txt" },
    { "LongKeepsExtension", kLongStem + ".txt", std::string(251, 'n') + ".txt" },
    { "LongWithoutExtension", std::string(400, 'x'), std::string(255, 'x') },
    // 200 characters of three bytes each in UTF-8: cut before a character that does not fit whole.
    { "LongBig5CutAtACharacter",
        [] {
            std::string name;
            for (int i = 0; i < 200; ++i)
                name += "\xA4\xA4";
            return name + ".pdf";
        }(),
        [] {
            std::string name;
            for (int i = 0; i < 83; ++i)
                name += "中";
            return name + ".pdf";
        }() },
};

class SafeNames : public testing::TestWithParam<NameCase>
{
};

TEST_P(SafeNames, StayInTheFolder)
{
    const std::string saved = SafeAttachmentName(GetParam().given);
    EXPECT_EQ(saved, GetParam().saved);
    EXPECT_LE(saved.size(), 255u);
}

INSTANTIATE_TEST_SUITE_P(Cases, SafeNames, testing::ValuesIn(kNames), CaseName());

TEST(NumberedName, GoesBeforeTheExtensionAndKeepsTheLimit)
{
    EXPECT_EQ(NumberedName("a.txt", 0), "a.txt");
    EXPECT_EQ(NumberedName("a.txt", 1), "a (1).txt");
    EXPECT_EQ(NumberedName("archive.tar.gz", 12), "archive.tar (12).gz");
    EXPECT_EQ(NumberedName("noext", 2), "noext (2)");
    const std::string longName = std::string(251, 'n') + ".txt";
    EXPECT_EQ(NumberedName(longName, 3), std::string(247, 'n') + " (3).txt");
}

std::string ReadFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

class SaveAttachmentsMode : public testing::Test
{
protected:
    TempDir config;
    TempDir folder;
    TScriptedServer server;
    std::ostringstream out, err;

    int Run(std::vector<std::string> mode)
    {
        std::vector<std::string> arguments
            = { "--host", "127.0.0.1", "--port", std::to_string(server.Port()), "--user", "bob" };
        arguments.insert(arguments.end(), mode.begin(), mode.end());
        return RunProgram(arguments,
            FakeEnvironment({ { "XDG_CONFIG_HOME", config.Path() }, { "MAILREADER_PASSWORD", "pw" } }), out, err,
            []() -> std::unique_ptr<TUiBackend> { throw std::logic_error("the console mode opened a window"); });
    }
    // A message with a text part and one attachment per name, each holding "content <i>".
    void MessageWithAttachments(const std::vector<std::string> &names)
    {
        std::string message = "+OK\r\nSubject: files\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
                              "--b\r\nContent-Type: text/plain\r\n\r\nthe body\r\n";
        for (std::size_t i = 0; i < names.size(); ++i)
            message += "--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\""
                + names[i] + "\"\r\n\r\ncontent " + std::to_string(i) + "\r\n";
        // One binary attachment: its bytes must arrive as they were decoded.
        message += "--b\r\nContent-Type: application/octet-stream; name=\"bin.dat\"\r\n"
                   "Content-Transfer-Encoding: base64\r\n\r\nAP8QDQpiaW5hcnmAIGNvbnRlbnQNCi4=\r\n--b--\r\n.\r\n";
        ServeOneMessage(message);
    }
    // The names the view printed as attachments.
    std::vector<std::string> Listed() const
    {
        std::vector<std::string> listed;
        std::istringstream printed(out.str());
        for (std::string line; std::getline(printed, line);)
            if (line.starts_with("Attachment: "))
                listed.push_back(line.substr(12));
        return listed;
    }
    // A mailbox of one message, listed and viewed; message is the answer to RETR.
    void ServeOneMessage(const std::string &message)
    {
        server.LoginSteps("bob", "pw")
            .Stat("+OK 1 100")
            .PerMessageListing()
            .Expect("TOP 1 0")
            .Send("+OK\r\nSubject: files\r\n.\r\n")
            .Expect("LIST 1")
            .SendLine("+OK 1 " + std::to_string(message.size()))
            .Expect("RETR 1")
            .Send(message)
            .Expect("QUIT");
    }
};

TEST_F(SaveAttachmentsMode, SavesEveryAttachmentUnderItsSafeNameNeverReplacing)
{
    folder.Write("exists.txt", "the user's own file");
    MessageWithAttachments({ "../../etc/passwd", "/abs/path.txt",
        "a\x01"
        "b.txt",
        "", kLongStem + ".txt", "\xB3\xF8\xA7\x69.txt", "same.txt", "same.txt", "exists.txt" });
    server.Start();
    EXPECT_EQ(Run({ "--view", "1", "--save-attachments", folder.Path() }), 0) << err.str();
    server.Finish();

    const std::vector<std::string> saved = { "passwd", "path.txt", "a_b.txt", "attachment.bin",
        std::string(251, 'n') + ".txt", "報告.txt", "same.txt", "same (1).txt", "exists (1).txt", "bin.dat" };
    std::string report;
    std::map<std::string, std::string> expected { { "exists.txt", "the user's own file" } };
    for (std::size_t i = 0; i < saved.size(); ++i) {
        report += "mailreader: saved " + folder.Path() + "/" + saved[i] + "\n";
        // The line end before a boundary belongs to the boundary, not to the attachment.
        expected[saved[i]] = i + 1 < saved.size() ? "content " + std::to_string(i)
                                                  : std::string("\x00\xFF\x10\r\nbinary\x80 content\r\n.", 23);
    }
    EXPECT_EQ(err.str(), report);
    std::map<std::string, std::string> found;
    for (const auto &entry : fs::directory_iterator(folder.Path()))
        found[entry.path().filename().string()] = ReadFile(entry.path());
    EXPECT_EQ(found, expected);
    // What --view prints is as without the option.
    EXPECT_EQ(
        out.str().substr(0, out.str().find("\n\n")), "From: \nDate: 12/30/99\nSubject: files\nAttachment: bin.dat");
}

// The stored files of one run of the program, as it makes them.
std::vector<std::string> &StoredFiles()
{
    static std::vector<std::string> files;
    return files;
}

class StoredFilesRecorded
{
public:
    StoredFilesRecorded()
    {
        StoredFiles().clear();
        os::SetTempFileCreatedHook([](const std::string &path) { StoredFiles().push_back(path); });
    }
    ~StoredFilesRecorded()
    {
        os::SetTempFileCreatedHook(nullptr);
        for (const std::string &path : StoredFiles())
            fs::remove(path);
    }
    StoredFilesRecorded(const StoredFilesRecorded &) = delete;
    StoredFilesRecorded &operator=(const StoredFilesRecorded &) = delete;
};

// Saved, the attachments are in the folder and nowhere else: run after run, the temporary directory
// does not fill. Without the option --view keeps them there, their only copy.
class StoredFilesAfterView : public SaveAttachmentsMode
{
protected:
    StoredFilesRecorded recorded;

    // The stored files of a --view of a message with three attachments, with or without saving them.
    const std::vector<std::string> &View(bool save)
    {
        MessageWithAttachments({ "a.txt", "b.txt" });
        server.Start();
        std::vector<std::string> mode = { "--view", "1" };
        if (save)
            mode.insert(mode.end(), { "--save-attachments", folder.Path() });
        EXPECT_EQ(Run(mode), 0) << err.str();
        server.Finish();
        return StoredFiles();
    }
};

TEST_F(StoredFilesAfterView, GoOnceSavedToTheFolder)
{
    const std::vector<std::string> &stored = View(true);
    ASSERT_EQ(stored.size(), 3u);
    for (const std::string &path : stored)
        EXPECT_FALSE(fs::exists(path)) << path;
    EXPECT_EQ(ReadFile(fs::path(folder.Path()) / "b.txt"), "content 1");
}

TEST_F(StoredFilesAfterView, StayWhenOnlyViewed)
{
    const std::vector<std::string> &stored = View(false);
    ASSERT_EQ(stored.size(), 3u);
    for (const std::string &path : stored)
        EXPECT_TRUE(fs::exists(path)) << path;
}

// Read in full, what the view lists is what is saved: the same attachments, each under the name it
// is listed under (up to " (1)" for a name the folder already holds), a forwarded message as a
// ".eml" file of the bytes it came in, an attachment without bytes as an empty file.
TEST_F(SaveAttachmentsMode, TheFullReadingSavesWhatItLists)
{
    const std::string forwarded = "Subject: inner\r\nFrom: a@example.com\r\n\r\n.the inner body\r\n";
    std::string message = "+OK\r\nSubject: files\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
                          "--b\r\nContent-Type: text/plain\r\n\r\nthe body\r\n";
    for (const char *name :
        { "C:report.txt", ".profile", "-rf", "invoice\u202Efdp.exe", "same.txt", "same.txt", "e\u0301te\u0301.txt" })
        message += "--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\""
            + std::string(name) + "\"\r\n\r\ncontent\r\n";
    message += "--b\r\nContent-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n\r\niVBORw==\r\n"
               "--b\r\nContent-Type: message/rfc822\r\n\r\nSubject: inner\r\nFrom: a@example.com\r\n\r\n"
               "..the inner body\r\n"
               "--b\r\nContent-Type: application/octet-stream; name=empty.dat\r\n\r\n"
               "--b--\r\n.\r\n";
    ServeOneMessage(message);
    server.Start();
    EXPECT_EQ(Run({ "--reading", "full", "--view", "1", "--save-attachments", folder.Path() }), 0) << err.str();
    server.Finish();

    const std::vector<std::string> listed = Listed();
    const std::vector<std::string> expected = { "report.txt", "profile", "_rf", "invoice_fdp.exe", "same.txt",
        "same.txt", "\u00e9t\u00e9.txt", "image.png", "message.eml", "empty.dat" };
    EXPECT_EQ(listed, expected);
    std::vector<std::string> saved;
    std::istringstream reported(err.str());
    for (std::string line; std::getline(reported, line);)
        if (line.starts_with("mailreader: saved " + folder.Path() + "/"))
            saved.push_back(line.substr(std::string("mailreader: saved " + folder.Path() + "/").size()));
    std::vector<std::string> savedAsListed = expected;
    savedAsListed[5] = "same (1).txt";
    EXPECT_EQ(saved, savedAsListed);
    EXPECT_EQ(ReadFile(folder.Path() + "/message.eml"), forwarded.substr(0, forwarded.size() - 2));
    EXPECT_EQ(ReadFile(folder.Path() + "/empty.dat"), "");
    EXPECT_TRUE(fs::exists(folder.Path() + "/empty.dat"));
}

// A damaged part no longer hides the message in the full reading: what could be read is shown and
// saved, the damaged part listed as such, with one warning and success; the design reading keeps
// its error.
TEST_F(SaveAttachmentsMode, TheFullReadingGoesOnPastADamagedPart)
{
    const std::string message = "+OK\r\nSubject: files\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
                                "--b\r\nContent-Type: text/plain\r\n\r\nthe body\r\n"
                                "--b\r\nContent-Disposition: attachment; filename=good.txt\r\n\r\ngood\r\n"
                                "--b\r\nContent-Type: application/octet-stream; name=broken.bin\r\n"
                                "Content-Transfer-Encoding: base64\r\n\r\nQUJD\r\nREVGRw\r\n"
                                "--b\r\nContent-Disposition: attachment; filename=after.txt\r\n\r\nafter\r\n"
                                "--b--\r\n.\r\n";
    ServeOneMessage(message);
    server.Start();
    EXPECT_EQ(Run({ "--reading", "full", "--view", "1", "--save-attachments", folder.Path() }), 0) << err.str();
    server.Finish();

    EXPECT_EQ(Listed(), (std::vector<std::string> { "good.txt", "broken.bin (damaged)", "after.txt" }));
    EXPECT_NE(out.str().find("the body"), std::string::npos);
    EXPECT_EQ(ReadFile(folder.Path() + "/good.txt"), "good");
    EXPECT_EQ(ReadFile(folder.Path() + "/broken.bin"), "ABCDEFG");
    EXPECT_EQ(ReadFile(folder.Path() + "/after.txt"), "after");
    std::vector<std::string> warnings;
    std::istringstream reported(err.str());
    for (std::string line; std::getline(reported, line);)
        if (!line.starts_with("mailreader: saved "))
            warnings.push_back(line);
    EXPECT_EQ(warnings,
        (std::vector<std::string> { "The attachment \"broken.bin\" of the message is damaged (a base64 line is cut "
                                    "short); what could be read is shown." }));
}

TEST_F(SaveAttachmentsMode, TheDesignReadingStopsAtADamagedPart)
{
    ServeOneMessage("+OK\r\nSubject: files\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
                    "--b\r\nContent-Type: application/octet-stream; name=broken.bin\r\n"
                    "Content-Transfer-Encoding: base64\r\n\r\nQUJD\r\nREVGRw\r\n--b--\r\n.\r\n");
    server.Start();
    EXPECT_EQ(Run({ "--view", "1", "--save-attachments", folder.Path() }), 1);
    server.Finish();
    EXPECT_NE(err.str().find("Uneven size in DecodeToStream."), std::string::npos) << err.str();
    EXPECT_TRUE(fs::is_empty(folder.Path()));
}

TEST_F(SaveAttachmentsMode, AFolderThatIsNotThereIsBadUsage)
{
    for (const std::string &dir : { folder.Path() + "/missing", folder.Write("file", "x") }) {
        SCOPED_TRACE(dir);
        std::ostringstream().swap(err);
        EXPECT_EQ(Run({ "--view", "1", "--save-attachments", dir }), 2);
        EXPECT_NE(err.str().find("--save-attachments: " + dir + " is no folder"), std::string::npos) << err.str();
    }
    EXPECT_EQ(server.Connections(), 0);
}

TEST_F(SaveAttachmentsMode, GoesOnlyWithView)
{
    EXPECT_EQ(Run({ "--list", "--save-attachments", folder.Path() }), 2);
    EXPECT_NE(err.str().find("option --save-attachments goes with --view"), std::string::npos) << err.str();
}

// The numbering as a save probes names: a folder held in a set, each try of a name counted.
class NumberingProbes : public testing::Test
{
protected:
    TIdMessage message;
    std::set<std::string> folder; // the names in the folder
    std::size_t probes = 0;
    std::vector<std::string> saved;

    void Attach(const std::string &name, int copies = 1)
    {
        for (int k = 0; k < copies; ++k)
            message.Parts.AddAttachment("/stored").AttachmentName = name;
    }
    void Save()
    {
        SaveMessageAttachments(
            message, "/dir", [&](const std::string &path) { saved.push_back(path.substr(5)); },
            [&](const std::string &, const std::string &path, std::string &error, bool &exists) {
                ++probes;
                exists = !folder.insert(path.substr(5)).second;
                if (exists)
                    error = "File exists";
                return !exists;
            });
    }
};

// Ten thousand attachments of one name: each copy tries one name, where starting from " (1)" each
// time took fifty million tries (k for the k-th copy).
TEST_F(NumberingProbes, EachCopyOfOneNameTakesOneTry)
{
    constexpr int kCopies = 10000;
    Attach("a.txt", kCopies);
    Save();
    EXPECT_EQ(probes, std::size_t(kCopies));
    ASSERT_EQ(saved.size(), std::size_t(kCopies));
    EXPECT_EQ(saved[0], "a.txt");
    EXPECT_EQ(saved[1], "a (1).txt");
    EXPECT_EQ(saved.back(), "a (9999).txt");
}

// Names that were there before are tried once each; names the save itself makes that look like a
// numbered one are still never replaced.
TEST_F(NumberingProbes, NamesAlreadyThereAreSkippedOnce)
{
    folder = { "a.txt", "a (1).txt", "b (1).txt" };
    Attach("a.txt", 2);
    Attach("a (2).txt");
    Attach("b.txt", 2);
    Save();
    EXPECT_EQ(saved, (std::vector<std::string> { "a (2).txt", "a (3).txt", "a (2) (1).txt", "b.txt", "b (2).txt" }));
    EXPECT_EQ(probes, 3u + 1u + 2u + 1u + 2u);
}

} // namespace
