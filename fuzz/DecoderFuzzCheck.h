// What the decoder fuzz targets share: a property check that stops the run with a message, so a
// wrong result is found like a crash, and the split of an input into lines.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size);

inline void FuzzRequire(bool holds, const char *what)
{
    if (!holds) {
        std::fprintf(stderr, "property failed: %s\n", what);
        std::abort();
    }
}

// The lines of text without their LF, as a line reader hands them over (a CR before the LF stays).
inline std::vector<std::string_view> FuzzLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t lf = text.find('\n');
        lines.push_back(text.substr(0, lf));
        text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    }
    return lines;
}
