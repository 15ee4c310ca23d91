// One Qt backend for the whole test program, on the offscreen platform, installed per test.
#pragma once

#include "app/ServerForm.h"
#include "ui/Application.h"
#include "ui/UiTestSupport.h"
#include "ui/qt/QtBackend.h"

#include <QApplication>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <vector>

inline TQtBackend &SharedQtBackend()
{
    static int argc = 1;
    static char name[] = "mailreader-qt-test";
    static char *argv[] = { name, nullptr };
    static TQtBackend *backend = [] {
        // The tests never need a display.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new TQtBackend(argc, argv);
    }();
    return *backend;
}

inline QString U(const char *utf8) { return QString::fromUtf8(utf8); }

// A failing comparison of texts shows them as text, not as their UTF-16 code units.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

// Runs answer on each modal dialog that opens, in order, while the code under test waits in it.
class ModalAnswers
{
public:
    explicit ModalAnswers(std::vector<std::function<void(QWidget *)>> answers)
        : answers_(std::move(answers))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || modal == last_ || next_ >= answers_.size())
                return;
            last_ = modal;
            answers_[next_++](modal);
        });
        timer_.start(20);
    }
    std::size_t Answered() const { return next_; }

private:
    std::vector<std::function<void(QWidget *)>> answers_;
    std::size_t next_ = 0;
    QWidget *last_ = nullptr;
    QTimer timer_;
};

class QtTest : public testing::Test
{
protected:
    TQtBackend &backend = SharedQtBackend();
    TestBackendScope scope { backend };
    std::vector<TMessageBox> &boxes = scope.boxes;
};

// The mailbox window, shown normally, with its settings pointing at a scripted server.
class QtServerFormTest : public QtTest, protected ServerForm
{
protected:
    void SetUp() override
    {
        backend.Show(*form);
        window()->showNormal();
        backend.ProcessMessages();
    }
    void TearDown() override { CloseWindowAndFinish(); }
    QWidget *window() { return backend.Window(*form); }
    QPushButton *button(TButton &b) { return qobject_cast<QPushButton *>(backend.Widget(b)); }
};
