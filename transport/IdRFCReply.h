// One reply of a line protocol: its code as received, the code as a number, and the text of each
// line after the code.
#pragma once

#include "common/StringList.h"

#include <cstdint>
#include <string>

class TIdRFCReply
{
public:
    std::int32_t NumericCode() const { return numericCode_; }
    // A value above 0 also becomes TextCode's decimal text; 0 or less leaves TextCode alone.
    void SetNumericCode(std::int32_t value);
    const std::string &TextCode() const { return textCode_; }
    // A non-empty code also sets NumericCode to its integer value, or 0 when it is no integer.
    void SetTextCode(const std::string &value);

    // The text of each reply line from its 5th character on.
    TStringList Text;

    void Clear();
    void Assign(const TIdRFCReply &source);

    // Fills the reply from its lines: the code is the first line's first four characters,
    // trimmed, and cut to three when the fourth is "-" (a continued multi-line reply).
    void ParseReply(const TStringList &lines);

private:
    std::int32_t numericCode_ = 0;
    std::string textCode_;
};
