/*
 * Implements the base source's limit error, and a text source that consumes its view from the
 * front, one line per call.
 */
#include "message/LineSource.h"

#include "common/IdException.h"

void TLineSource::RaiseLimitExceeded(const std::string &text) { throw EIdLimitExceeded(text); }

bool TTextLineSource::NextLine(std::string &line)
{
    if (rest_.empty()) {
        line.clear();
        return false;
    }
    const std::size_t end = rest_.find('\n');
    std::string_view text = rest_.substr(0, end);
    // A last line without LF consumes the rest, so the next call finds rest_ empty and returns
    // false.
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    if (end != std::string_view::npos && text.ends_with('\r'))
        text.remove_suffix(1);
    line.assign(text);
    return true;
}
