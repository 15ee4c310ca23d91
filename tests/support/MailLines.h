// Mail text from its lines, for the messages and answers tests write out line by line.
// Use: Lines({ "Subject: a", "", "body" }) is "Subject: a\r\n\r\nbody\r\n".
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// Each line ends in CR LF, the last one too.
inline std::string Lines(std::initializer_list<std::string_view> lines)
{
    std::string text;
    for (std::string_view line : lines)
        text.append(line).append("\r\n");
    return text;
}
