/*
 * Translates between errno values, the reader's socket error numbers and their texts, each lookup
 * a linear scan of the one table below. SocketErrorFromErrno searches the errno columns and
 * SocketErrorText the number column, and in both the first matching row wins. The host-lookup rows
 * carry no errno value, so no errno maps to them.
 */
#include "os/SocketError.h"

#include <array>
#include <cerrno>

namespace os
{

namespace
{

    // One row of the table: a reader number, up to two errno values folded into it, and the text
    // shown for it.
    struct SocketError {
        // The value SocketErrorFromErrno returns for a match and the key SocketErrorText searches
        // by.
        int number;
        // The errno values the number stands for; 0 fills the rest.
        std::array<int, 2> errors;
        // Left empty for the three host rows without text; SocketErrorText returns it as it is.
        std::string_view text;
    };

    // EPIPE and ESHUTDOWN both mean "the connection is closed for sending", which the reader treats
    // as one number. The host lookup's numbers stand for no errno value, and only "not found" has a
    // text. The texts are shown to the user byte for byte, a trailing space and a missing full stop
    // included.
    constexpr SocketError kSocketErrors[] = {
        { kSocketInterrupted, { EINTR }, "Interrupted system call." },
        { kSocketBadDescriptor, { EBADF }, "Bad file number." },
        { 10013, { EACCES, EPERM }, "Access denied." },
        { 10014, { EFAULT }, "Bad address." },
        { kSocketInvalidArgument, { EINVAL }, "Invalid argument." },
        { 10024, { EMFILE, ENFILE }, "Too many open files." },
        { kSocketWouldBlock, { EWOULDBLOCK, EAGAIN }, "Operation would block. " },
        { 10036, { EINPROGRESS }, "Operation now in progress." },
        { 10037, { EALREADY }, "Operation already in progress." },
        { kSocketNotASocket, { ENOTSOCK }, "Socket operation on non-socket." },
        { 10039, { EDESTADDRREQ }, "Destination address required." },
        { 10040, { EMSGSIZE }, "Message too long." },
        { 10041, { EPROTOTYPE }, "Protocol wrong type for socket." },
        { 10042, { ENOPROTOOPT }, "Bad protocol option." },
        { 10043, { EPROTONOSUPPORT }, "Protocol not supported." },
        { 10044, { ESOCKTNOSUPPORT }, "Socket type not supported." },
        { 10045, { EOPNOTSUPP }, "Operation not supported on socket." },
        { 10046, { EPFNOSUPPORT }, "Protocol family not supported." },
        { 10047, { EAFNOSUPPORT }, "Address family not supported by protocol family." },
        { kSocketAddressInUse, { EADDRINUSE }, "Address already in use." },
        { 10049, { EADDRNOTAVAIL }, "Cannot assign requested address." },
        { 10050, { ENETDOWN }, "Network is down." },
        { 10051, { ENETUNREACH }, "Network is unreachable." },
        { 10052, { ENETRESET }, "Net dropped connection or reset." },
        { kSocketAborted, { ECONNABORTED }, "Software caused connection abort." },
        { kSocketReset, { ECONNRESET }, "Connection reset by peer." },
        { 10055, { ENOBUFS, ENOMEM }, "No buffer space available." },
        { 10056, { EISCONN }, "Socket is already connected." },
        { 10057, { ENOTCONN }, "Socket is not connected." },
        { kSocketShutDown, { EPIPE, ESHUTDOWN }, "Cannot send or receive after socket is closed." },
        { 10059, { ETOOMANYREFS }, "Too many references, cannot splice." },
        { kSocketTimedOut, { ETIMEDOUT }, "Connection timed out." },
        { 10061, { ECONNREFUSED }, "Connection refused." },
        { 10062, { ELOOP }, "Too many levels of symbolic links." },
        { 10063, { ENAMETOOLONG }, "File name too long." },
        { 10064, { EHOSTDOWN }, "Host is down." },
        { 10065, { EHOSTUNREACH }, "No route to host." },
        { 10066, { ENOTEMPTY }, "Directory not empty" },
        { kHostNotFound, {}, "Host not found." },
        { kHostTryAgain, {}, {} },
        { kHostNoRecovery, {}, {} },
        { kHostNoData, {}, {} },
    };

} // namespace

int SocketErrorFromErrno(int error)
{
    // The zero test matters: a row like EINTR's is stored as {EINTR, 0}, so without it an error of
    // 0 would match that filler and come back as kSocketInterrupted instead of 0.
    for (const SocketError &row : kSocketErrors)
        for (int stands : row.errors)
            if (stands != 0 && stands == error)
                return row.number;
    // No row matched: the errno value passes through unchanged, so 0 stays success and any other
    // value stays a nonzero failure.
    return error;
}

std::string_view SocketErrorText(int number)
{
    for (const SocketError &row : kSocketErrors)
        if (row.number == number)
            return row.text;
    // Unknown numbers and text-less rows both give an empty view, so a caller cannot tell them
    // apart.
    return {};
}

} // namespace os
