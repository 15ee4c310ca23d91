/*
 * Finds the bracketed response code at the front of the text after "-ERR" and turns it into a
 * known code and a sentence for the user. One table, kKnownCodes, serves both lookups:
 * ResponseCodeOf goes from name to code and ResponseCodeSentence from code to sentence.
 * ExplainResponseCode chains the two and puts the sentence in front of the server's text.
 */
#include "pop3/POP3ResponseCode.h"

#include "common/IdGlobal.h"

namespace
{

struct TKnownCode {
    const char *Name;
    TPOP3ResponseCode Code;
    const char *Sentence;
};

// The sentences say what the user can do, not what the RFC calls it: the server's own text follows.
constexpr TKnownCode kKnownCodes[] = {
    { "AUTH", TPOP3ResponseCode::Auth, "The server did not accept the user name and password (or token)." },
    { "SYS/TEMP", TPOP3ResponseCode::SysTemp, "The server reports a temporary problem; try again later." },
    { "SYS/PERM", TPOP3ResponseCode::SysPerm,
        "The server reports a lasting problem that waiting will not mend; ask the mail provider." },
    { "IN-USE", TPOP3ResponseCode::InUse,
        "The mailbox is in use by another session (another mail program, or one still closing); try again "
        "when it has finished." },
    { "LOGIN-DELAY", TPOP3ResponseCode::LoginDelay,
        "The server allows a login to this mailbox only so often; wait a while before trying again." },
};

} // namespace

TPOP3ResponseCode ResponseCodeOf(std::string_view text)
{
    // Only blanks are skipped before the "[", so a text that starts with a tab has no code.
    const std::size_t open = text.find_first_not_of(' ');
    if (open == std::string_view::npos || text[open] != '[')
        return TPOP3ResponseCode::None;
    const std::size_t close = text.find(']', open);
    if (close == std::string_view::npos)
        return TPOP3ResponseCode::None;
    const std::string code = UpperCase(std::string(text.substr(open + 1, close - open - 1)));
    for (const TKnownCode &known : kKnownCodes) {
        const std::string_view name = known.Name;
        // A deeper code counts only when the known name is followed by "/": "SYS/TEMP/QUOTA"
        // matches SYS/TEMP because its ninth character is "/", while "AUTHX" does not match AUTH.
        // The index is in range because a code that is not equal to a name it starts with is
        // longer than that name.
        if (code == name || (code.starts_with(name) && code[name.size()] == '/'))
            return known.Code;
    }
    return TPOP3ResponseCode::None;
}

std::string ResponseCodeSentence(TPOP3ResponseCode code)
{
    for (const TKnownCode &known : kKnownCodes)
        if (known.Code == code)
            return known.Sentence;
    return {};
}

std::string ExplainResponseCode(std::string_view text)
{
    const std::string sentence = ResponseCodeSentence(ResponseCodeOf(text));
    if (sentence.empty())
        return std::string(text);
    // A text after "-ERR" usually keeps its leading blank, and then no second blank is added
    // between the sentence and the text.
    return sentence + (text.starts_with(' ') ? "" : " ") + std::string(text);
}
