/*
 * Builds socket error messages and raises them, and resolves a host to an IPv4 address, trying the
 * cases that need no lookup first.
 */
#include "transport/IdStack.h"

#include "common/IdException.h"
#include "common/IdGlobal.h"
#include "os/Socket.h"

std::string SocketErrorMessage(std::int32_t code)
{
    return FormatText("Socket Error # %d", { IntToStr(code) }) + "\r\n" + std::string(os::SocketErrorText(code));
}

void ThrowSocketError(std::int32_t code) { throw EIdSocketError(code, SocketErrorMessage(code)); }

bool IsDottedAddress(std::string_view text)
{
    for (int field = 0; field < 4; ++field) {
        std::string_view value = field < 3 ? CutToken(text, ".") : text;
        std::int32_t number;
        if (!TryStrToInt(value, number) || number < 0 || number > 255)
            return false;
    }
    return true;
}

std::string ResolveHostAddress(const std::string &host)
{
    if (SameText(host, "LOCALHOST"))
        return "127.0.0.1";
    if (IsDottedAddress(host))
        return host;
    std::string address;
    // A nonzero result is the lookup's error number; zero leaves address filled.
    if (int error = os::ResolveIPv4(host, address))
        ThrowSocketError(error);
    return address;
}
