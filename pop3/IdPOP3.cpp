#include "pop3/IdPOP3.h"

#include "message/IdMessage.h"

#include "common/IdException.h"
#include "common/IdGlobal.h"
#include "pop3/IdHashMessageDigest.h"

namespace
{

// The APOP timestamp of a greeting: from its first "<" up to and including the next ">"; empty
// when either is missing. A plain byte search: the greeting's bytes are not text of the code page.
std::string ApopTimestamp(const std::string &greeting)
{
    std::size_t open = greeting.find('<');
    if (open == std::string::npos)
        return {};
    std::size_t close = greeting.find('>', open);
    if (close == std::string::npos)
        return {};
    return greeting.substr(open, close - open + 1);
}

} // namespace

TIdPOP3::TIdPOP3()
{
    SetPort(110);
    APOP = false;
}

std::string TIdPOP3::FirstReplyLine() const { return LastReply.Text.Empty() ? std::string() : LastReply.Text[0]; }

std::int32_t TIdPOP3::ReadReply(const TIdReplyCodes &allowedCodes)
{
    ReadReplyLines();
    if (SameText(LastReply.TextCode(), "+OK"))
        LastReply.SetNumericCode(kOK);
    else if (SameText(LastReply.TextCode(), "-ERR"))
        LastReply.SetNumericCode(kERR);
    else
        throw EIdException(FormatText("Unrecognized POP3 Response Header:\n\"%s\"", { LastReply.Text.Text() }));
    return CheckReply(LastReply.NumericCode(), allowedCodes);
}

void TIdPOP3::OpenConnection(std::int32_t timeLimit)
{
    TIdMessageClient::OpenConnection(timeLimit);
    try {
        ReadReply({ kOK });
        if (APOP) {
            std::string timestamp = ApopTimestamp(FirstReplyLine());
            if (timestamp.empty())
                throw EIdException("Server do not support APOP (no timestamp)");
            SendCommand("APOP " + Username + " " + TIdHashMessageDigest5::AsHex(timestamp + Password), kOK);
        } else {
            SendCommand("USER " + Username, kOK);
            SendCommand("PASS " + Password, kOK);
        }
    } catch (...) {
        // A failing QUIT replaces the login's error: it is the newer news about the connection.
        CloseConnection();
        throw;
    }
}

void TIdPOP3::CloseConnection()
{
    try {
        if (IsConnected())
            WriteLine("QUIT");
    } catch (...) {
        TIdMessageClient::CloseConnection();
        throw;
    }
    TIdMessageClient::CloseConnection();
}

std::int32_t TIdPOP3::MessageCount()
{
    SendCommand("STAT", kOK);
    std::string s = FirstReplyLine();
    if (s.empty())
        return 0;
    int blank = TextPos(" ", s);
    return StrToInt(
        blank > 0 ? std::string_view(s).substr(0, static_cast<std::size_t>(blank - 1)) : std::string_view());
}

std::int32_t TIdPOP3::MessageSize(std::int32_t n)
{
    SendCommand("LIST " + IntToStr(n), kOK);
    std::string s = FirstReplyLine();
    if (s.empty())
        return -1;
    int blank = TextPos(" ", s);
    return StrToIntDef(std::string_view(s).substr(static_cast<std::size_t>(blank)), -1);
}

bool TIdPOP3::FetchHeader(std::int32_t n, TIdMessage &message)
{
    SendCommand("TOP " + std::to_string(n) + " 0", kOK);
    ReadMessageHeader(message, ".");
    return true;
}

bool TIdPOP3::FetchMessage(std::int32_t n, TIdMessage &message)
{
    if (SendCommand("RETR " + std::to_string(n), -1) == kOK) {
        // A header that runs straight into the end line has no body to read.
        if (ReadMessageHeader(message, "").empty())
            ReadMessageBody(message, ".");
    }
    return LastReply.NumericCode() == kOK;
}
