// Where the reading of a message takes its lines from: one at a time, without their line ends. The
// reading knows nothing of the protocol that carried them: a POP3 answer gives its lines with the
// end line and the dot-stuffing undone (pop3/POP3Answer.h), a text gives them as they stand.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class TLineSource
{
public:
    virtual ~TLineSource() = default;

    // The next line of the message into line, whose storage is reused; false at the message's end,
    // with line empty. Past the end it stays false.
    virtual bool NextLine(std::string &line) = 0;
    // Counts bytes the reading makes of the lines (decoded content, stored text) against the bounds
    // of what the lines came in, and raises past one: a few bytes of UUE can announce many more, so
    // what a reading holds is bounded as well as what it reads. Nothing is bounded by default.
    virtual void ChargeHeld(std::int64_t count) { (void)count; }
    // The reading stops at a bound of its own with EIdLimitExceeded and text; what carried the lines
    // may have to give up the rest of them first (a connection cannot tell them from what follows).
    [[noreturn]] virtual void RaiseLimitExceeded(const std::string &text);
};

// The lines of a text: split at LF, a CR in front of it dropped, as a connection splits them; a
// last line without a line end is a line too.
class TTextLineSource final : public TLineSource
{
public:
    // The text must outlive the source.
    explicit TTextLineSource(std::string_view text)
        : rest_(text)
    {
    }
    bool NextLine(std::string &line) override;

private:
    std::string_view rest_;
};
