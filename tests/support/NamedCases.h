// Names a parameterized test after its row, so a failing row prints its name.
// Use: INSTANTIATE_TEST_SUITE_P(Cases, MyTable, testing::ValuesIn(kRows), CaseName());
#pragma once

#include <gtest/gtest.h>
#include <string>

struct CaseName {
    template <class Row> std::string operator()(const testing::TestParamInfo<Row> &row) const
    {
        return std::string(row.param.name);
    }
};
