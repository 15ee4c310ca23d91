// Saving an attachment from the window: the double-click on its row asks where (the save dialog,
// answered by the test) and copies the stored file there, whole or not at all.
#include "AppTestSupport.h"
#include "app/Unit1.h"
#include "os/CodePage.h"
#include "support/MemoryIOHandler.h"
#include "support/NamedCases.h"
#include "ui/UiTestSupport.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace
{

namespace fs = std::filesystem;

const char kDownload[] = "\xA4\x55\xB8\xFC"; // 下載
const char kAllFiles[] = "\xA5\xFE\xB3\xA1\xC0\xC9\xAE\xD7|*.*"; // 全部檔案|*.*
// What the attachment of the served message decodes to: a NUL, high bytes, a line break, a dot line.
const std::string kContent("\x00\xFF\x10\r\nbinary\x80 content\r\n.", 23);

std::string ReadFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

std::vector<std::string> Listing(const fs::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class AttachmentSaveTest : public UiTest
{
protected:
    TMemoryIOHandler server;
    TForm1 form;
    TempDir folder;
    // What the dialog was shown with, and how often.
    int dialogs = 0;
    TSaveDialog shown;

    // Lists one message and views it: its attachment "report.bin" is the attachment list's row.
    void SetUp() override
    {
        server.Feed("-ERR\r\n+OK 1 999\r\n-ERR\r\n+OK\r\nSubject: s\r\n\r\n.\r\n+OK 1 400\r\n"
                    "+OK\r\nSubject: with attachment\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
                    "--b\r\nContent-Type: text/plain\r\n\r\nsee attached\r\n"
                    "--b\r\nContent-Type: application/octet-stream; name=\"report.bin\"\r\n"
                    "Content-Transfer-Encoding: base64\r\n\r\nAP8QDQpiaW5hcnmAIGNvbnRlbnQNCi4=\r\n--b--\r\n.\r\n");
        form.IdPOP31.SetIOHandler(&server);
        Application().HandleEvent([&] { form.Button2.Click(); });
        form.ListView1.SetItemIndex(0);
        Application().HandleEvent([&] { form.Button4.Click(); });
        ASSERT_TRUE(boxes.empty()) << boxes[0].Text;
        ASSERT_EQ(form.ListView2.Items.Count(), 1);
        ASSERT_EQ(form.ListView2.Items[0].Caption(), "report.bin");
        ASSERT_EQ(ReadFile(form.ListView2.Items[0].Data()), kContent);
    }
    void TearDown() override { form.IdPOP31.SetIOHandler(nullptr); }

    // The user chooses path in the dialog (nothing: Cancel), then the double-click on row runs.
    void SaveRowTo(std::optional<std::string> path, int row = 0)
    {
        backend.SaveDialogChooser = [this, path](const TSaveDialog &dialog) {
            ++dialogs;
            shown.Filter = dialog.Filter;
            shown.FileName = dialog.FileName;
            shown.OverwritePrompt = dialog.OverwritePrompt;
            return path;
        };
        Application().HandleEvent([&] { form.ListView2.DblClick(row); });
    }
};

TEST_F(AttachmentSaveTest, TheChosenFileGetsTheStoredBytes)
{
    const std::string target = folder.Path() + "/saved copy.bin";
    SaveRowTo(target);
    EXPECT_TRUE(boxes.empty()) << boxes[0].Text;
    EXPECT_EQ(form.Label2.Caption(), kDownload);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(shown.Filter, kAllFiles);
    EXPECT_EQ(shown.FileName, "report.bin");
    EXPECT_TRUE(shown.OverwritePrompt);
    EXPECT_EQ(ReadFile(target), kContent);
    EXPECT_EQ(Listing(folder.Path()), std::vector<std::string> { "saved copy.bin" }) << "a temporary file stayed";
}

TEST_F(AttachmentSaveTest, CancelWritesNothing)
{
    SaveRowTo(std::nullopt);
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(form.Label2.Caption(), kDownload);
    EXPECT_TRUE(Listing(folder.Path()).empty());
}

TEST_F(AttachmentSaveTest, ADoubleClickBesideTheRowsOnlyShowsDownload)
{
    SaveRowTo(folder.Path() + "/x", -1);
    EXPECT_EQ(form.Label2.Caption(), kDownload);
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(Listing(folder.Path()).empty());
}

TEST_F(AttachmentSaveTest, AnExistingFileIsReplacedOnlyWhenTheUserConfirms)
{
    for (const bool confirm : { false, true }) {
        SCOPED_TRACE(confirm ? "confirmed" : "refused");
        const std::string target = folder.Write(confirm ? "yes.bin" : "no.bin", "old content");
        std::string asked;
        backend.ReplaceConfirmer = [&](const std::string &path) {
            asked = path;
            return confirm;
        };
        SaveRowTo(target);
        EXPECT_TRUE(boxes.empty()) << boxes[0].Text;
        EXPECT_EQ(asked, target);
        EXPECT_EQ(ReadFile(target), confirm ? kContent : "old content");
    }
    EXPECT_EQ(Listing(folder.Path()), (std::vector<std::string> { "no.bin", "yes.bin" }));
}

struct FailedSave {
    const char *name;
    // Prepares the failure and returns the path the user chooses.
    std::function<std::string(const TempDir &folder, TForm1 &form)> prepare;
    const char *reason;
};

const FailedSave kFailedSaves[] = {
    { "UnwritableFolder",
        [](const TempDir &folder, TForm1 &) {
            // Permissions do not bind root; sysfs refuses new files to everybody.
            if (::geteuid() == 0)
                return std::string("/sys/report.bin");
            fs::create_directory(folder.Path() + "/locked");
            fs::permissions(folder.Path() + "/locked", fs::perms::owner_read | fs::perms::owner_exec);
            return folder.Path() + "/locked/report.bin";
        },
        "Permission denied." },
    { "MissingFolder", [](const TempDir &folder, TForm1 &) { return folder.Path() + "/gone/report.bin"; },
        "No such file or directory." },
    // The copy starts and fails at the first read: what was made of it goes again.
    { "StoredFileGone",
        [](const TempDir &folder, TForm1 &form) {
            fs::remove(form.ListView2.Items[0].Data());
            return folder.Path() + "/report.bin";
        },
        "No such file or directory." },
};

class FailedSaveTest : public AttachmentSaveTest, public testing::WithParamInterface<FailedSave>
{
};

TEST_P(FailedSaveTest, ShowsTheSystemsReasonAndLeavesNoFile)
{
    const std::string target = GetParam().prepare(folder, form);
    SaveRowTo(target);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Icon, TMsgBoxIcon::Error);
    EXPECT_EQ(boxes[0].Text, target + ": " + GetParam().reason);
    EXPECT_FALSE(fs::exists(target));
    if (target.starts_with(folder.Path()) && fs::exists(fs::path(target).parent_path())) {
        EXPECT_TRUE(Listing(fs::path(target).parent_path()).empty()) << "a partial file stayed";
    }
    EXPECT_EQ(form.Label2.Caption(), kDownload);
    // The temporary directory's removal needs its folders writable again.
    for (const auto &entry : fs::directory_iterator(folder.Path()))
        fs::permissions(entry.path(), fs::perms::owner_all);
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedSaveTest, testing::ValuesIn(kFailedSaves), CaseName());

// In the full reading every attachment has a row of its own: each row of a stored attachment saves
// that attachment's file, under the name it is listed under; a forwarded message is one too, saved
// as the bytes it came in.
class FullReadingSaveTest : public UiTest
{
};

TEST_F(FullReadingSaveTest, EachStoredAttachmentRowSavesItsOwnFile)
{
    os::TCodePageScope codePage(65001);
    TempDir folder;
    TMemoryIOHandler server;
    auto form = std::make_unique<TForm1>();
    form->Settings.Reading = TReading::Full;
    server.Feed("-ERR\r\n+OK 1 999\r\n-ERR\r\n+OK\r\nSubject: s\r\n\r\n.\r\n+OK 1 400\r\n"
                "+OK\r\nSubject: two files\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
                "--b\r\nContent-Type: text/plain\r\n\r\nsee attached\r\n"
                "--b\r\nContent-Type: application/octet-stream; name=\"first.bin\"\r\n\r\none\r\n"
                "--b\r\nContent-Type: message/rfc822\r\n\r\nSubject: inner\r\n\r\ninner\r\n"
                "--b\r\nContent-Type: application/octet-stream; name=\"second.bin\"\r\n\r\ntwo\r\n--b--\r\n.\r\n");
    form->IdPOP31.SetIOHandler(&server);
    Application().HandleEvent([&] { form->Button2.Click(); });
    form->ListView1.SetItemIndex(0);
    Application().HandleEvent([&] { form->Button4.Click(); });
    form->IdPOP31.SetIOHandler(nullptr);
    ASSERT_TRUE(boxes.empty()) << boxes[0].Text;
    std::vector<std::string> rows;
    for (int i = 0; i < form->ListView2.Items.Count(); ++i)
        rows.push_back(form->ListView2.Items[i].Caption());
    ASSERT_EQ(rows, (std::vector<std::string> { "first.bin", "message.eml", "second.bin" }));

    int dialogs = 0;
    for (int row = 0; row < 3; ++row) {
        backend.SaveDialogChooser = [&](const TSaveDialog &dialog) {
            ++dialogs;
            return std::optional<std::string>(folder.Path() + "/saved-" + dialog.FileName);
        };
        Application().HandleEvent([&] { form->ListView2.DblClick(row); });
    }
    EXPECT_TRUE(boxes.empty()) << boxes[0].Text;
    EXPECT_EQ(dialogs, 3);
    EXPECT_EQ(Listing(folder.Path()),
        (std::vector<std::string> { "saved-first.bin", "saved-message.eml", "saved-second.bin" }));
    EXPECT_EQ(ReadFile(folder.Path() + "/saved-first.bin"), "one");
    EXPECT_EQ(ReadFile(folder.Path() + "/saved-message.eml"), "Subject: inner\r\n\r\ninner");
    EXPECT_EQ(ReadFile(folder.Path() + "/saved-second.bin"), "two");
}

} // namespace
