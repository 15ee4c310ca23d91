// The reader's socket error numbers: which errno value becomes which number, and each number's text.
#include "os/SocketError.h"

#include "support/NamedCases.h"

#include <cerrno>
#include <cstdint>
#include <gtest/gtest.h>
#include <string_view>
#include <utility>

namespace
{

// Every code that has a text, with its text as a user reads it in the error box, byte for byte.
TEST(SocketErrorTexts, EveryCodeHasItsText)
{
    // The code and its expected text are paired here, so a failure message streams the code and
    // names the entry that differs.
    const std::pair<std::int32_t, std::string_view> texts[] = {
        { 10004, "Interrupted system call." },
        { 10009, "Bad file number." },
        { 10013, "Access denied." },
        { 10014, "Bad address." },
        { 10022, "Invalid argument." },
        { 10024, "Too many open files." },
        { 10035, "Operation would block. " },
        { 10036, "Operation now in progress." },
        { 10037, "Operation already in progress." },
        { 10038, "Socket operation on non-socket." },
        { 10039, "Destination address required." },
        { 10040, "Message too long." },
        { 10041, "Protocol wrong type for socket." },
        { 10042, "Bad protocol option." },
        { 10043, "Protocol not supported." },
        { 10044, "Socket type not supported." },
        { 10045, "Operation not supported on socket." },
        { 10046, "Protocol family not supported." },
        { 10047, "Address family not supported by protocol family." },
        { 10048, "Address already in use." },
        { 10049, "Cannot assign requested address." },
        { 10050, "Network is down." },
        { 10051, "Network is unreachable." },
        { 10052, "Net dropped connection or reset." },
        { 10053, "Software caused connection abort." },
        { 10054, "Connection reset by peer." },
        { 10055, "No buffer space available." },
        { 10056, "Socket is already connected." },
        { 10057, "Socket is not connected." },
        { 10058, "Cannot send or receive after socket is closed." },
        { 10059, "Too many references, cannot splice." },
        { 10060, "Connection timed out." },
        { 10061, "Connection refused." },
        { 10062, "Too many levels of symbolic links." },
        { 10063, "File name too long." },
        { 10064, "Host is down." },
        { 10065, "No route to host." },
        { 10066, "Directory not empty" },
        { 11001, "Host not found." },
    };
    // Each text is compared with exact string equality, so spacing and punctuation must match the
    // table.
    for (const auto &[code, text] : texts)
        EXPECT_EQ(os::SocketErrorText(code), text) << code;
    // Codes between them have none.
    for (std::int32_t code : { 10000, 10005, 10067, 11000, 11002, 11004 })
        EXPECT_EQ(os::SocketErrorText(code), "") << code;
}

// error is the errno value fed in, and number is the code it must come out as; name labels the
// case.
struct ErrnoRow {
    const char *name;
    int error;
    int number;
};

class ErrnoNumbers : public testing::TestWithParam<ErrnoRow>
{
};

// Besides the mapping itself, every mapped number must have a non-empty text, so whatever the
// mapping returns can be shown.
TEST_P(ErrnoNumbers, MapOntoTheTextsNumbers)
{
    EXPECT_EQ(os::SocketErrorFromErrno(GetParam().error), GetParam().number);
    EXPECT_FALSE(os::SocketErrorText(GetParam().number).empty());
}

// Several errno values can share one code: EPIPE and ESHUTDOWN both map to 10058.
const ErrnoRow kErrnoRows[] = {
    { "ConnectionRefused", ECONNREFUSED, 10061 },
    { "ConnectionReset", ECONNRESET, 10054 },
    { "BrokenPipe", EPIPE, 10058 },
    { "ShutDown", ESHUTDOWN, 10058 },
    { "Aborted", ECONNABORTED, 10053 },
    { "TimedOut", ETIMEDOUT, 10060 },
    { "HostUnreachable", EHOSTUNREACH, 10065 },
    { "NetworkUnreachable", ENETUNREACH, 10051 },
    { "AddressInUse", EADDRINUSE, 10048 },
    { "AddressNotAvailable", EADDRNOTAVAIL, 10049 },
    { "BadDescriptor", EBADF, 10009 },
    { "NotASocket", ENOTSOCK, 10038 },
    { "Interrupted", EINTR, 10004 },
    { "AccessDenied", EACCES, 10013 },
    { "TooManyFiles", EMFILE, 10024 },
    { "InvalidArgument", EINVAL, 10022 },
    { "WouldBlock", EAGAIN, 10035 },
    { "NoBuffers", ENOBUFS, 10055 },
    { "NotConnected", ENOTCONN, 10057 },
};

INSTANTIATE_TEST_SUITE_P(Cases, ErrnoNumbers, testing::ValuesIn(kErrnoRows), CaseName());

// Zero, meaning no error, stays zero. An errno with no entry is returned unchanged rather than
// being replaced by some default code.
TEST(ErrnoNumbers, NoErrorAndValuesWithoutANumberStayAsTheyAre)
{
    EXPECT_EQ(os::SocketErrorFromErrno(0), 0);
    EXPECT_EQ(os::SocketErrorFromErrno(EDOM), EDOM);
    EXPECT_EQ(os::SocketErrorFromErrno(ENOENT), ENOENT);
}

} // namespace
