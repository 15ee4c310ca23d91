// The window mode of the program, end to end on the offscreen platform.
#include "QtTestSupport.h"
#include "app/Program.h"

#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{

TEST(QtProgram, WindowRunsUntilClosedAndExitsWith0)
{
    SharedQtBackend();
    std::string passwordFile = (std::filesystem::temp_directory_path() / "mailreader-qt-test-pw").string();
    std::ofstream(passwordFile) << "pw\n";
    // Private, as a user keeps it: the program warns about a password file others can read.
    std::filesystem::permissions(
        passwordFile, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::ostringstream out;
    std::ostringstream err;
    auto environment = [](const std::string &) { return std::optional<std::string>(); };
    bool sawWindow = false;
    // Once the loop runs, look at the window and close it as the user would.
    QTimer::singleShot(100, [&] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->windowTitle() == U("Form1") && window->isVisible()) {
                sawWindow = window->isMinimized();
                window->close();
            }
        }
    });
    int argc = 1;
    char name[] = "mailreader";
    char *argv[] = { name, nullptr };
    int status = RunProgram({ "--host", "127.0.0.1", "--user", "u", "--password-file", passwordFile }, environment, out,
        err, [&]() -> std::unique_ptr<TUiBackend> { return std::make_unique<TQtBackend>(argc, argv); });
    std::filesystem::remove(passwordFile);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(sawWindow);
    EXPECT_EQ(out.str() + err.str(), "");
}

} // namespace
