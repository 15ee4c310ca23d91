// Receive in the real window, timed: the form on the Qt backend (offscreen unless QT_QPA_PLATFORM
// says otherwise), Connect, then Receive clicked as a user clicks it, in the design reading and
// without the header cache. Prints the seconds from the click until the list shows every row, and
// the number of rows. bench/window_receive.py sets it beside `mailreader --list` of the same mailbox.
//
//   window_receive HOST PORT USER        (the password in MAILREADER_PASSWORD)
#include "app/Unit1.h"
#include "ui/Application.h"
#include "ui/qt/QtBackend.h"

#include <QTreeWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 4 || !std::getenv("MAILREADER_PASSWORD")) {
        std::fprintf(stderr, "usage: MAILREADER_PASSWORD=... window_receive HOST PORT USER\n");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TQtBackend backend(argc, argv);
    Application().SetBackend(&backend);
    int status = 1;
    {
        TForm1 form;
        form.Settings.MailHost = argv[1];
        form.Settings.MailPort = std::atoi(argv[2]);
        form.Settings.MailUser = argv[3];
        form.Settings.MailPassword = std::getenv("MAILREADER_PASSWORD");
        // As every contender of the benchmarks logs in: USER and PASS.
        form.Settings.MailAuth = paUser;
        backend.Show(form);
        backend.Window(form)->showNormal();
        backend.ProcessMessages();
        bool failed = false;
        Application().OnMessageBox = [&](const TMessageBox &box) {
            std::fprintf(stderr, "window_receive: %s\n", box.Text.c_str());
            failed = true;
            return true;
        };
        Application().HandleEvent([&] { form.Button1.Click(); });
        const auto started = std::chrono::steady_clock::now();
        Application().HandleEvent([&] { form.Button2.Click(); });
        backend.ProcessMessages();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        auto *list = qobject_cast<QTreeWidget *>(backend.Widget(form.ListView1));
        const int rows = list ? list->topLevelItemCount() : -1;
        if (!failed && rows == form.ListView1.Items.Count()) {
            std::printf("%.4f %d\n", seconds, rows);
            status = 0;
        }
        Application().OnMessageBox = nullptr;
    }
    Application().SetBackend(nullptr);
    return status;
}
