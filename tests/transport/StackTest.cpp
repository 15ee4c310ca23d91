/*
 * Tests the address helpers in three parts. IsDottedAddress must accept only four dot-separated
 * fields from 0 to 255. ThrowSocketError must build its message as the number, a CR LF, then that
 * code's text. ResolveHostAddress must answer localhost in any case with loopback, return a dotted
 * address unchanged, and raise host-not-found for a name that cannot resolve.
 */
#include "common/IdException.h"
#include "support/NamedCases.h"
#include "support/Raised.h"
#include "transport/IdStack.h"

#include <gtest/gtest.h>

namespace
{

struct DottedRow {
    const char *name;
    const char *text;
    bool dotted;
};

class DottedAddress : public testing::TestWithParam<DottedRow>
{
};

TEST_P(DottedAddress, NeedsFourFieldsFrom0To255)
{
    EXPECT_EQ(IsDottedAddress(GetParam().text), GetParam().dotted) << GetParam().text;
}

// The rows cover the bounds 0 and 255, one step past them (256 and a negative field), too many and
// too few fields, an empty field, and names that are not numbers.
const DottedRow kDottedRows[] = {
    { "Loopback", "127.0.0.1", true },
    { "Private", "10.0.0.1", true },
    { "AllZero", "0.0.0.0", true },
    { "AllMax", "255.255.255.255", true },
    { "FiveFields", "1.2.3.4.5", false },
    { "FieldTooLarge", "256.1.1.1", false },
    { "ThreeFields", "1.2.3", false },
    { "EmptyField", "1..3.4", false },
    { "HostName", "mail.example.com", false },
    { "Localhost", "localhost", false },
    { "Negative", "1.2.3.-4", false },
    { "Empty", "", false },
};

INSTANTIATE_TEST_SUITE_P(Cases, DottedAddress, testing::ValuesIn(kDottedRows), CaseName());

struct ErrorTextRow {
    const char *name;
    std::int32_t code;
    const char *message;
};

class SocketErrorMessages : public testing::TestWithParam<ErrorTextRow>
{
};

TEST_P(SocketErrorMessages, NumberThenText)
{
    const ErrorTextRow &row = GetParam();
    auto error = Raised<EIdSocketError>([&] { ThrowSocketError(row.code); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->SocketErrorCode, row.code);
    EXPECT_EQ(error->Message(), row.message);
}

// The texts are matched exactly, including a trailing space and a missing final dot. For a code
// with no text, such as 12345 or 11002, the message is the number and the line break alone.
const ErrorTextRow kErrorTextRows[] = {
    { "Refused", 10061, "Socket Error # 10061\r\nConnection refused." },
    { "HostNotFound", 11001, "Socket Error # 11001\r\nHost not found." },
    { "WouldBlockKeepsTrailingSpace", 10035, "Socket Error # 10035\r\nOperation would block. " },
    { "Interrupted", 10004, "Socket Error # 10004\r\nInterrupted system call." },
    { "DirectoryNotEmptyHasNoDot", 10066, "Socket Error # 10066\r\nDirectory not empty" },
    { "UnknownCodeHasNoText", 12345, "Socket Error # 12345\r\n" },
    { "TryAgainHasNoText", 11002, "Socket Error # 11002\r\n" },
};

INSTANTIATE_TEST_SUITE_P(Cases, SocketErrorMessages, testing::ValuesIn(kErrorTextRows), CaseName());

TEST(ResolveHostAddress, LocalhostInAnyCaseNeedsNoLookup)
{
    EXPECT_EQ(ResolveHostAddress("LOCALHOST"), "127.0.0.1");
    EXPECT_EQ(ResolveHostAddress("LocalHost"), "127.0.0.1");
    // A dotted address skips the lookup and is returned as given.
    EXPECT_EQ(ResolveHostAddress("10.0.0.1"), "10.0.0.1");
}

TEST(ResolveHostAddress, AHostThatDoesNotExistIsNotFound)
{
    try {
        // .invalid never resolves (reserved for exactly this).
        ResolveHostAddress("no-such-host.invalid");
        // Reached only if the lookup returned normally, so any result at all fails the test.
        FAIL() << "no exception";
    } catch (const EIdSocketError &e) {
        // The failed lookup must surface as socket error 11001 with its matching text.
        EXPECT_EQ(e.SocketErrorCode, 11001);
        EXPECT_EQ(e.Message(), "Socket Error # 11001\r\nHost not found.");
    }
}

} // namespace
