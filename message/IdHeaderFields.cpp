/*
 * Reads single header values into message fields: a content-type parameter, a priority and a
 * comma-separated list. Each function stands alone; CharsetOf is ContentTypeParameter with a fixed
 * name.
 */
#include "message/IdHeaderFields.h"

#include "common/IdGlobal.h"

std::string ContentTypeParameter(std::string_view contentType, std::string_view nameAndEquals)
{
    // Upper-casing the whole text lets the name match in any case, and is why the value comes back
    // upper-cased as well.
    const std::string upper = UpperCase(contentType);
    std::string_view s(upper);
    CutToken(s, nameAndEquals); // leaves s empty when the parameter does not occur
    if (!s.empty() && s.front() == '"') {
        s.remove_prefix(1);
        return std::string(CutToken(s, "\""));
    }
    return std::string(CutToken(s, ";"));
}

std::string CharsetOf(std::string_view contentType) { return ContentTypeParameter(contentType, "CHARSET="); }

TIdMessagePriority PriorityFromHeader(std::string_view value)
{
    const std::string lower = LowerCase(value);
    if (TextPos("urgent", lower) > 0)
        return mpHigh;
    if (TextPos("non-priority", lower) > 0)
        return mpLow;
    std::string_view rest = TrimView(value);
    // Example: "2 (High)" gives the first word "2", so n = 2. A first word that is not a number
    // gives the default 3, which is mpNormal.
    const std::int32_t n = StrToIntDef(TrimView(CutToken(rest, " ")), 3);
    // Only 1 to 5 name a priority; any other number reads as the default.
    if (n < 1 || n > 5)
        return mpNormal;
    // The enum runs mpHighest to mpLowest, so n - 1 maps 1 to mpHighest and 5 to mpLowest.
    return static_cast<TIdMessagePriority>(n - 1);
}

void SplitCommaList(TStringList &list, std::string_view value)
{
    list.Clear();
    auto addItem = [&](std::string_view item) {
        std::string_view trimmed = TrimView(item);
        if (!trimmed.empty())
            list.Add(std::string(trimmed));
    };
    std::size_t start = 0;
    // A comma splits unless exactly one quote has been seen in the current item. In `"Doe, J"
    // <j@x>, b` the first comma has quotes = 1 and stays; the second splits.
    int quotes = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '"') {
            ++quotes;
        } else if (value[i] == ',' && quotes != 1) {
            addItem(value.substr(start, i - start));
            start = i + 1;
            quotes = 0;
        }
    }
    // This adds the text after the last comma. An empty value adds nothing.
    addItem(value.substr(start));
}
