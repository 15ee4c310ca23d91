// One Qt backend for the whole test program, on the offscreen platform, installed per test.
#pragma once

#include "platform/qt/QtBackend.h"
#include "platform/ui/Application.h"
#include "ui/UiTestSupport.h"

#include <QApplication>
#include <QString>
#include <cstdlib>
#include <gtest/gtest.h>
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

class QtTest : public testing::Test
{
protected:
    TQtBackend &backend = SharedQtBackend();
    TestBackendScope scope { backend };
    std::vector<TMessageBox> &boxes = scope.boxes;
};
