/*
 * Keeps a reply's text and numeric codes in step through the two setters; ParseReply clears the
 * reply first, then takes the code from the first line and the text from every line.
 */
#include "transport/IdRFCReply.h"

#include "common/IdGlobal.h"

void TIdRFCReply::SetNumericCode(std::int32_t value)
{
    numericCode_ = value;
    if (value > 0)
        textCode_ = IntToStr(value);
}

void TIdRFCReply::SetTextCode(const std::string &value)
{
    textCode_ = value;
    if (!value.empty())
        numericCode_ = StrToIntDef(value, 0);
}

void TIdRFCReply::Clear()
{
    numericCode_ = 0;
    textCode_.clear();
    Text.Clear();
}

void TIdRFCReply::Assign(const TIdRFCReply &source)
{
    if (&source == this)
        return;
    Clear();
    numericCode_ = source.numericCode_;
    textCode_ = source.textCode_;
    Text.Assign(source.Text);
}

void TIdRFCReply::ParseReply(const TStringList &lines)
{
    Clear();
    if (lines.Empty())
        return;
    // For "250-Ready" the first four characters "250-" are cut to "250", so TextCode is "250" and
    // NumericCode 250.
    std::string code = Trim(lines[0].substr(0, 4));
    if (code.size() == 4 && code[3] == '-')
        code.resize(3);
    SetTextCode(code);
    // A line of four characters or fewer adds an empty entry, so Text keeps one entry per reply
    // line.
    for (std::string_view line : lines)
        Text.Add(line.size() > 4 ? line.substr(4) : std::string_view());
}
