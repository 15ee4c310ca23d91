/*
 * Finds one parameter of a header value, such as a file name, and returns it as UTF-8, or nothing
 * when it is absent. ForEachParameter splits the text after the main value into name and unquoted
 * value pairs. The visitor keeps the first plain form, the first "*" form and each numbered
 * section. The "*" form wins, then sections numbered from 0, then the plain form.
 */
#include "coders/ParameterValue.h"

#include "coders/UnicodeHeader.h"
#include "coders/WordCodecs.h"
#include "common/IdGlobal.h"
#include "os/CharsetDecoder.h"

#include <algorithm>
#include <map>

namespace
{

// More sections than any real file name needs; the rest of a longer value is dropped.
constexpr int kMostSections = 1000;

struct Parameter {
    std::string_view name;
    std::string value; // unquoted
};

// Calls visit(parameter) for each "name=value" after the first ";" of a header value.
template <class Visit> void ForEachParameter(std::string_view value, Visit visit)
{
    std::size_t pos = 0;
    // The value itself ("attachment", "text/plain") up to the first ";" outside quotes.
    bool quoted = false;
    // Quotes toggle, so a ";" inside a quoted main value does not start the parameters.
    for (; pos < value.size(); ++pos) {
        if (value[pos] == '"')
            quoted = !quoted;
        else if (value[pos] == ';' && !quoted)
            break;
    }
    while (pos < value.size()) {
        // At the top of each round pos stands on a ";".
        ++pos; // the ";"
        const std::size_t eq = value.find_first_of("=;", pos);
        if (eq == std::string_view::npos)
            return;
        // A ";" before any "=" is a parameter without a value: "a; flag; name=x" skips "flag" and
        // resumes at its ";".
        if (value[eq] == ';') {
            pos = eq;
            continue;
        }
        Parameter parameter { TrimView(value.substr(pos, eq - pos)), {} };
        pos = value.find_first_not_of(" \t\r\n", eq + 1);
        if (pos == std::string_view::npos)
            pos = value.size();
        // A backslash takes the next character as it is; without a closing quote the value runs to
        // the end, and text after the quote up to ";" is dropped.
        if (pos < value.size() && value[pos] == '"') {
            for (++pos; pos < value.size() && value[pos] != '"'; ++pos) {
                if (value[pos] == '\\' && pos + 1 < value.size())
                    ++pos;
                parameter.value += value[pos];
            }
            pos = value.find(';', pos);
            if (pos == std::string_view::npos)
                pos = value.size();
        } else {
            // Without a further ";" find gives npos, so min makes the last value run to the end.
            const std::size_t end = std::min(value.find(';', pos), value.size());
            parameter.value = TrimView(value.substr(pos, end - pos));
            pos = end;
        }
        visit(parameter);
    }
}

// "charset'language'rest": the charset, and rest left in text. Without two quotes there is no
// charset and text stays whole.
std::string TakeCharset(std::string_view &text)
{
    const std::size_t first = text.find('\'');
    if (first == std::string_view::npos)
        return {};
    const std::size_t second = text.find('\'', first + 1);
    if (second == std::string_view::npos)
        return {};
    // "utf-8'en'%41" gives "utf-8" and leaves "%41"; the language is dropped.
    std::string charset(text.substr(0, first));
    text.remove_prefix(second + 1);
    return charset;
}

} // namespace

std::optional<std::string> ParameterValueUtf8(std::string_view headerValue, std::string_view name)
{
    std::optional<std::string> plain;
    std::optional<std::string> extended; // "name*="
    std::map<int, std::pair<bool, std::string>> sections; // number: (percent-encoded, value)
    ForEachParameter(headerValue, [&](const Parameter &parameter) {
        std::string_view key = parameter.name;
        // The name matches as a case-insensitive prefix and the rest decides the form: for
        // "filename", "filename*1*" leaves "*1*", an encoded section 1.
        if (key.size() < name.size() || !SameText(key.substr(0, name.size()), name))
            return;
        key.remove_prefix(name.size());
        if (key.empty()) {
            if (!plain)
                plain = parameter.value;
        } else if (key == "*") {
            if (!extended)
                extended = parameter.value;
        } else if (key.front() == '*') {
            key.remove_prefix(1);
            const bool encoded = key.ends_with('*');
            if (encoded)
                key.remove_suffix(1);
            // At most four digits, so stoi cannot overflow; "*x" or "*12345" is ignored, and
            // numbers from kMostSections on are dropped below.
            if (key.empty() || key.size() > 4
                || !std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return;
            const int number = std::stoi(std::string(key));
            if (number < kMostSections)
                sections.try_emplace(number, encoded, parameter.value);
        }
    });

    if (extended) {
        std::string_view text = *extended;
        const std::string charset = TakeCharset(text);
        std::string bytes;
        AppendPercentDecoded(text, bytes);
        return os::CharsetToUtf8(charset, bytes);
    }
    if (!sections.empty() && sections.begin()->first == 0) {
        std::string charset;
        std::string bytes;
        int expected = 0;
        for (const auto &[number, section] : sections) {
            // Joining stops at the first missing number: sections 0, 1 and 3 give only 0 and 1.
            if (number != expected++)
                break;
            std::string_view text = section.second;
            if (section.first) {
                // Only an encoded section 0 carries the charset; the charset stays empty when
                // section 0 is not encoded.
                if (number == 0)
                    charset = TakeCharset(text);
                AppendPercentDecoded(text, bytes);
            } else {
                // Unencoded sections are taken as bytes as they stand.
                bytes.append(text);
            }
        }
        return os::CharsetToUtf8(charset, bytes);
    }
    // A plain value goes through DecodeHeaderToUtf8 rather than being returned as it is.
    if (plain)
        return DecodeHeaderToUtf8(*plain);
    return std::nullopt;
}
