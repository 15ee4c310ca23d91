// A console backend on string streams with message boxes captured, installed for one test.
#pragma once

#include "ui/Application.h"
#include "ui/ConsoleBackend.h"

#include <gtest/gtest.h>
#include <sstream>
#include <vector>

// Makes a backend the running one and captures the message boxes, for as long as it lives.
class TestBackendScope
{
public:
    explicit TestBackendScope(TUiBackend &backend)
    {
        Application().SetBackend(&backend);
        Application().OnMessageBox = [this](const TMessageBox &box) {
            boxes.push_back(box);
            return answer;
        };
    }
    ~TestBackendScope()
    {
        Application().OnMessageBox = nullptr;
        Application().SetBackend(nullptr);
    }
    TestBackendScope(const TestBackendScope &) = delete;
    TestBackendScope &operator=(const TestBackendScope &) = delete;

    std::vector<TMessageBox> boxes;
    // How the boxes are answered: true for OK.
    bool answer = true;
};

class UiTest : public testing::Test
{
protected:
    std::ostringstream out;
    std::ostringstream err;
    TConsoleBackend backend { out, err };
    TestBackendScope scope { backend };
    std::vector<TMessageBox> &boxes = scope.boxes;
};
