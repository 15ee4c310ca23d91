// Reading one Internet message from its lines: the header into RawHeaders and the fields, the body
// into body lines, text parts and attachments stored in temporary files. The lines come from a line
// source, end where it ends and carry no transport's escapes; the reading itself never sees a
// connection.
#pragma once

class TIdMessage;
class TLineSource;

// Reads header lines into RawHeaders up to the blank line that ends the header, or with toEnd up to
// the end of the lines (an answer that holds only a header, whose body lines a server sends anyway
// are then header lines too), then applies them to the fields. Blank lines are not stored. True when
// the blank line ended it, so that a body follows.
bool ReadHeader(TLineSource &lines, TIdMessage &message, bool toEnd);

// Reads the body to the end of the lines into Body and Parts: lines that start no part go to Body;
// MIME parts, whole-body encoded content and UUE/XXE blocks become text parts or attachments. With
// the message's NoDecode every line goes to Body. What the parts hold is charged to lines
// (ChargeHeld) as it is made.
void ReadBody(TLineSource &lines, TIdMessage &message);
