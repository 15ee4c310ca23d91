// The small readers that turn single header values into message fields.
#pragma once

#include "common/StringList.h"

#include <string>
#include <string_view>

enum TIdMessagePriority { mpHighest, mpHigh, mpNormal, mpLow, mpLowest };

// The value of a content-type parameter given with its "=" (for example "CHARSET="), upper-cased: the
// text after the first occurrence up to the closing double quote when it starts with one, else up to
// the next ";", untrimmed. Empty when the parameter does not occur. Spaces around the "=" prevent a match.
std::string ContentTypeParameter(std::string_view contentType, std::string_view nameAndEquals);

// The charset parameter of a content type, upper-cased ("text/plain; charset=big5" gives "BIG5").
std::string CharsetOf(std::string_view contentType);

// "urgent" anywhere gives mpHigh (so does "non-urgent"), "non-priority" mpLow; otherwise the first word
// read as a number from 1 (mpHighest) to 5 (mpLowest). Anything else, an empty value or a number outside
// 1 to 5 included, gives mpNormal.
TIdMessagePriority PriorityFromHeader(std::string_view value);

// Clears the list and adds the trimmed, non-empty items of a comma-separated value. A comma inside the
// first, still open double-quoted stretch of an item does not split.
void SplitCommaList(TStringList &list, std::string_view value);
