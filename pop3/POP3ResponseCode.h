// The response codes a server may put in front of the text of "-ERR" (RFC 2449 "[" code "]", with
// the codes of RFC 2449 and RFC 3206), which say why it refused: the reader tells the user what the
// code means in one sentence before the server's own text, and treats a login refused for the
// server's reasons (busy, locked, too soon) unlike one refused for the password.
#pragma once

#include <string>
#include <string_view>

enum class TPOP3ResponseCode {
    // No code, or one this reader does not know.
    None,
    // [AUTH]: the credentials themselves were refused.
    Auth,
    // [SYS/TEMP]: a passing problem of the server.
    SysTemp,
    // [SYS/PERM]: a problem of the server that waiting does not mend.
    SysPerm,
    // [IN-USE]: another session holds the mailbox.
    InUse,
    // [LOGIN-DELAY]: the last login was too recent.
    LoginDelay,
};

// The code at the front of the text after "-ERR" (blanks before the "[" allowed), in any letter
// case; a code deeper in the hierarchy ("SYS/TEMP/QUOTA") counts as its known parent.
TPOP3ResponseCode ResponseCodeOf(std::string_view text);

// What the code means, one sentence ending in "."; empty for None.
std::string ResponseCodeSentence(TPOP3ResponseCode code);

// The sentence of the text's code and a blank in front of the text, or the text alone when it has
// no code the reader knows.
std::string ExplainResponseCode(std::string_view text);
