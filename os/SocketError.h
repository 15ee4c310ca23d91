// The reader's socket error numbers: the numbering its error texts are keyed by (10061 for a refused
// connection, 11001 for a host that does not exist, ...). The socket adapter reports failures in it,
// never as errno, so the layers above show the same texts whatever the system reports; 0 is
// success. One table in SocketError.cpp holds every number with the errno values it stands for and
// its text; the names below are the numbers the code refers to itself.
#pragma once

#include <string_view>

namespace os
{

enum SocketErrorNumber : int {
    kSocketInterrupted = 10004,
    kSocketBadDescriptor = 10009,
    kSocketInvalidArgument = 10022,
    kSocketWouldBlock = 10035,
    kSocketNotASocket = 10038,
    kSocketAddressInUse = 10048,
    kSocketAborted = 10053,
    kSocketReset = 10054,
    kSocketShutDown = 10058,
    kSocketTimedOut = 10060,
    kHostNotFound = 11001,
    kHostTryAgain = 11002,
    kHostNoRecovery = 11003,
    kHostNoData = 11004,
};

// The reader's number for an errno value; a value without an equivalent stays as it is.
int SocketErrorFromErrno(int error);

// The text of a socket error number; empty for a number without one.
std::string_view SocketErrorText(int number);

} // namespace os
