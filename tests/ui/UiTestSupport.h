// A console backend on string streams with message boxes captured, installed for one test.
#pragma once

#include "platform/ui/Application.h"
#include "platform/ui/ConsoleBackend.h"

#include <gtest/gtest.h>
#include <sstream>
#include <vector>

class UiTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Application().SetBackend(&backend);
        Application().OnMessageBox = [this](const TMessageBox &box) { boxes.push_back(box); };
    }
    void TearDown() override
    {
        Application().OnMessageBox = nullptr;
        Application().SetBackend(nullptr);
    }

    std::ostringstream out;
    std::ostringstream err;
    TConsoleBackend backend { out, err };
    std::vector<TMessageBox> boxes;
};
