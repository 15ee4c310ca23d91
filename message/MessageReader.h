// Reading one Internet message from its lines: the header into RawHeaders and the fields, the body
// into body lines, text parts and attachments stored in temporary files. The lines come from a line
// source, end where it ends and carry no transport's escapes; the reading itself never sees a
// connection.
#pragma once

#include <cstdint>

class TIdMessage;
class TLineSource;

// Reads header lines into RawHeaders up to the empty line that ends the header (read as Unicode, also
// a line of blanks), or with toEnd up to
// the end of the lines (an answer that holds only a header, whose body lines a server sends anyway
// are then header lines too), then applies them to the fields. Blank lines are not stored. True when
// the blank line ended it, so that a body follows.
bool ReadHeader(TLineSource &lines, TIdMessage &message, bool toEnd);

// Reads the body to the end of the lines into Body and Parts: lines that start no part go to Body;
// MIME parts, whole-body encoded content and UUE/XXE blocks become text parts or attachments (an
// attachment without bytes gets no file). With the message's NoDecode every line goes to Body. What
// the message holds (bytes and the bookkeeping of each stored line and part) is charged to lines
// (ChargeHeld) as it is made; a part past MaxMessageParts stops the reading (EIdLimitExceeded).
void ReadBody(TLineSource &lines, TIdMessage &message);

// Most parts of one message. Mail with a few hundred exists; ten thousand is past any of it and keeps
// what one message holds in parts small.
constexpr int MaxMessageParts = 10000;
// What holding one line or one part costs beyond its bytes, charged with them: a message of empty
// lines or of tiny parts holds far more than it is long.
constexpr std::int64_t StoredLineCost = 16;
constexpr std::int64_t StoredPartCost = 256;
