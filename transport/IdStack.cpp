#include "transport/IdStack.h"

#include "common/IdException.h"
#include "common/IdGlobal.h"
#include "os/Socket.h"

#include <algorithm>
#include <array>

namespace
{

struct ErrorText {
    std::int32_t code;
    std::string_view text;
};

// Sorted by code for the binary search.
constexpr std::array kErrorTexts = {
    ErrorText { 10004, "Interrupted system call." },
    ErrorText { 10009, "Bad file number." },
    ErrorText { 10013, "Access denied." },
    ErrorText { 10014, "Bad address." },
    ErrorText { 10022, "Invalid argument." },
    ErrorText { 10024, "Too many open files." },
    ErrorText { 10035, "Operation would block. " },
    ErrorText { 10036, "Operation now in progress." },
    ErrorText { 10037, "Operation already in progress." },
    ErrorText { 10038, "Socket operation on non-socket." },
    ErrorText { 10039, "Destination address required." },
    ErrorText { 10040, "Message too long." },
    ErrorText { 10041, "Protocol wrong type for socket." },
    ErrorText { 10042, "Bad protocol option." },
    ErrorText { 10043, "Protocol not supported." },
    ErrorText { 10044, "Socket type not supported." },
    ErrorText { 10045, "Operation not supported on socket." },
    ErrorText { 10046, "Protocol family not supported." },
    ErrorText { 10047, "Address family not supported by protocol family." },
    ErrorText { 10048, "Address already in use." },
    ErrorText { 10049, "Cannot assign requested address." },
    ErrorText { 10050, "Network is down." },
    ErrorText { 10051, "Network is unreachable." },
    ErrorText { 10052, "Net dropped connection or reset." },
    ErrorText { 10053, "Software caused connection abort." },
    ErrorText { 10054, "Connection reset by peer." },
    ErrorText { 10055, "No buffer space available." },
    ErrorText { 10056, "Socket is already connected." },
    ErrorText { 10057, "Socket is not connected." },
    ErrorText { 10058, "Cannot send or receive after socket is closed." },
    ErrorText { 10059, "Too many references, cannot splice." },
    ErrorText { 10060, "Connection timed out." },
    ErrorText { 10061, "Connection refused." },
    ErrorText { 10062, "Too many levels of symbolic links." },
    ErrorText { 10063, "File name too long." },
    ErrorText { 10064, "Host is down." },
    ErrorText { 10065, "No route to host." },
    ErrorText { 10066, "Directory not empty" },
    ErrorText { 11001, "Host not found." },
};

static_assert(std::is_sorted(
    kErrorTexts.begin(), kErrorTexts.end(), [](const ErrorText &a, const ErrorText &b) { return a.code < b.code; }));

} // namespace

std::string_view SocketErrorText(std::int32_t code)
{
    auto found = std::lower_bound(kErrorTexts.begin(), kErrorTexts.end(), code,
        [](const ErrorText &entry, std::int32_t wanted) { return entry.code < wanted; });
    return found != kErrorTexts.end() && found->code == code ? found->text : std::string_view();
}

std::string SocketErrorMessage(std::int32_t code)
{
    return FormatText("Socket Error # %d", { IntToStr(code) }) + "\r\n" + std::string(SocketErrorText(code));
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
    if (int error = os::ResolveIPv4(host, address))
        ThrowSocketError(error);
    return address;
}
