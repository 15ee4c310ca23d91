// The line readers over an in-memory socket, each test run with the input arriving whole, byte by
// byte and in odd chunks: every reader must give the same result whatever the receive boundaries.
#include "common/IdException.h"
#include "support/MemoryIOHandler.h"
#include "support/NamedCases.h"
#include "support/Raised.h"
#include "transport/IdTCPConnection.h"
#include "transport/IdTCPStream.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// Feed loads the input, applies this run's chunk sizes, attaches the handler and records status
// texts and disconnects. Each test runs once for each chunking from StandardChunkings.
class LineReading : public testing::TestWithParam<TChunking>
{
protected:
    void Feed(std::string input)
    {
        handler.Input = std::move(input);
        handler.ChunkSizes = GetParam().sizes;
        connection.SetIOHandler(&handler);
        connection.OnStatus
            = [this](TIdBaseComponent *, TIdStatus, const std::string &text) { statuses.push_back(text); };
        connection.OnDisconnected = [this](TIdBaseComponent *) { ++disconnects; };
    }

    TMemoryIOHandler handler;
    TIdTCPConnection connection;
    std::vector<std::string> statuses;
    int disconnects = 0;
};

INSTANTIATE_TEST_SUITE_P(Chunkings, LineReading, testing::ValuesIn(StandardChunkings()), CaseName());

TEST_P(LineReading, LinesEndAtLineFeedAndLoseOneCarriageReturn)
{
    // "abc\r\n" and "abc\n" both give "abc", and "\r\n" gives "". In "x\ry\n" the lone CR stays;
    // in "z\r\r\n" only the CR just before the LF is removed, giving "z\r".
    Feed("abc\r\nabc\n\r\nx\ry\nz\r\r\n");
    EXPECT_EQ(connection.ReadLine(), "abc");
    EXPECT_EQ(connection.ReadLine(), "abc");
    EXPECT_EQ(connection.ReadLine(), "");
    EXPECT_EQ(connection.ReadLine(), "x\ry");
    EXPECT_EQ(connection.ReadLine(), "z\r");
}

TEST_P(LineReading, MaxLineLengthCountsTheCarriageReturn)
{
    // The limit of 16384 counts the bytes before the LF, CR included. 16383 + CR = 16384 fits,
    // 16384 bytes with an LF alone fit, and 16384 + CR = 16385 is too long.
    std::string fits(16383, 'a');
    std::string full(16384, 'b');
    Feed(fits + "\r\n" + full + "\n" + full + "\r\n");
    EXPECT_EQ(connection.ReadLine(), fits);
    EXPECT_EQ(connection.ReadLine(), full) << "16384 bytes and LF alone fit";
    auto error = Raised<EIdReadLnMaxLineLengthExceeded>([&] { connection.ReadLine(); });
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->what(), "Max line length exceeded.");
    // Nothing was consumed: the same line fails the same way again.
    EXPECT_THROW(connection.ReadLine(), EIdReadLnMaxLineLengthExceeded);
    // The line that failed stays at the front of the receive buffer.
    EXPECT_EQ(connection.ReceiveBuffer().View().substr(0, 16384), full);
}

TEST_P(LineReading, TooLongWithoutLineFeedRaisesWithoutWaitingForMore)
{
    // Were the reader to wait for more data it would time out instead.
    Feed(std::string(16385, 'a'));
    // With these 16385 bytes and no LF, the limit is already exceeded, and any further wait would
    // raise a time-out.
    handler.WhenDrained = TMemoryIOHandler::Drained::Timeout;
    EXPECT_THROW(connection.ReadLine(), EIdReadLnMaxLineLengthExceeded);
}

TEST_P(LineReading, SplitReturnsTheFirstMaxLineLengthBytes)
{
    // With maSplit, the first line is bytes 0 to 16383 and ends in 'y'. The remaining 20000 −
    // 16384 = 3616 bytes, starting with 'z', come back as the next line.
    std::string line(20000, 'x');
    line[16383] = 'y';
    line[16384] = 'z';
    Feed(line + "\n" + "next\r\n");
    connection.MaxLineAction = maSplit;
    std::string first = connection.ReadLine();
    EXPECT_EQ(first.size(), 16384u);
    EXPECT_EQ(first.back(), 'y');
    std::string second = connection.ReadLine();
    EXPECT_EQ(second.size(), 3616u);
    EXPECT_EQ(second.front(), 'z');
    EXPECT_EQ(connection.ReadLine(), "next");
}

TEST_P(LineReading, MaxLineLengthZeroSetsNoLimit)
{
    std::string line(100000, 'q');
    Feed(line + "\r\n");
    // With a MaxLineLength of 0, a 100000-byte line is read whole.
    connection.MaxLineLength = 0;
    EXPECT_EQ(connection.ReadLine(), line);
}

TEST_P(LineReading, ExplicitMaxLengthOverridesTheProperty)
{
    Feed("abcdef\n");
    // The third argument replaces MaxLineLength for that call. "abcdef" is 6 bytes, so it fails at
    // 5 and is still there to be read at 6.
    EXPECT_THROW(connection.ReadLine("", DefaultTimeLimit, 5), EIdReadLnMaxLineLengthExceeded);
    EXPECT_EQ(connection.ReadLine("", DefaultTimeLimit, 6), "abcdef");
}

TEST_P(LineReading, PeerCloseWithBufferedRestGivesLineThenEmptyThenRaises)
{
    // The unterminated "abc" is not returned. The second read gives "" and fires OnDisconnected
    // once, and the third raises without a second notice.
    Feed("x\nabc");
    EXPECT_EQ(connection.ReadLine(), "x");
    EXPECT_EQ(connection.ReadLine(), "");
    EXPECT_EQ(disconnects, 1);
    auto error = Raised<EIdConnClosedGracefully>([&] { connection.ReadLine(); });
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->what(), "Connection Closed Gracefully.");
    EXPECT_EQ(disconnects, 1) << "the close is reported once";
    EXPECT_EQ(statuses, std::vector<std::string> { "Disconnected." });
    EXPECT_FALSE(connection.IsConnected());
}

TEST_P(LineReading, ReadLineIntoOverwritesTheLineItIsGiven)
{
    // ReadLineInto replaces the whole content of the string, even text longer than the new line.
    // The unterminated rest gives "", as ReadLine does.
    Feed("first line\r\nx\n\nunterminated");
    std::string line = "what the string held before, longer than any line";
    const std::vector<std::string> expected = { "first line", "x", "", "" };
    for (const std::string &want : expected) {
        connection.ReadLineInto(line);
        EXPECT_EQ(line, want);
    }
    EXPECT_EQ(disconnects, 1);
    EXPECT_THROW(connection.ReadLineInto(line), EIdConnClosedGracefully);
}

TEST_P(LineReading, PeerCloseWithNothingBufferedRaisesAfterReporting)
{
    Feed("only\r\n");
    EXPECT_EQ(connection.ReadLine(), "only");
    EXPECT_THROW(connection.ReadLine(), EIdConnClosedGracefully);
    EXPECT_EQ(disconnects, 1);
    EXPECT_EQ(statuses, std::vector<std::string> { "Disconnected." });
}

TEST_P(LineReading, AsciiFilterClearsTheTopBit)
{
    // Clearing the top bit turns 0xC1 into 0x41 ('A') and 0xE2 into 0x62 ('b').
    Feed(std::string("\xC1\xE2 ok\r\n"));
    connection.ASCIIFilter = true;
    EXPECT_EQ(connection.ReadLine(), "Ab ok");
}

TEST_P(LineReading, LongerTerminatorIsFoundAcrossReceives)
{
    // The five-byte terminator is found even when chunks split it.
    Feed("first<END>second<END>");
    EXPECT_EQ(connection.ReadLine("<END>"), "first");
    EXPECT_EQ(connection.ReadLine("<END>"), "second");
}

TEST_P(LineReading, NonBlankLineIsTrimmed)
{
    Feed("\r\n   \r\n\t+OK ready \r\n");
    // Empty and whitespace-only lines are skipped within the five attempts, and the line found is
    // trimmed at both ends.
    EXPECT_EQ(connection.ReadNonBlankLine(5), "+OK ready");
}

TEST_P(LineReading, NonBlankLineGivesUpAfterTheAttempts)
{
    Feed("\r\n \r\nlate\r\n");
    // Both attempts go to blank lines, so the result is "" and "late" is left unread.
    EXPECT_EQ(connection.ReadNonBlankLine(2), "");
    EXPECT_EQ(connection.ReadLine(), "late");
}

TEST_P(LineReading, AReplyTakesAtMostMaxReplyLinesBlankOnesIncluded)
{
    Feed("\r\n\r\n+OK a\r\n+OK-b\r\nmore\r\n+OK c\r\n\r\n\r\n\r\n+OK d\r\n");
    // Blank lines count toward the limit. The first reply is two blanks plus "+OK a". The second
    // is "+OK-b", "more" and "+OK c", where "more" is too short to leave text. The third meets
    // three blanks and a fourth line, raises, closes the connection and empties the buffer.
    connection.MaxReplyLines = 3;
    connection.ReadReplyLines();
    EXPECT_EQ(connection.LastReply.Text, TStringList({ "a" }));
    connection.ReadReplyLines();
    EXPECT_EQ(connection.LastReply.Text, TStringList({ "b", "", "c" }));
    auto error = Raised<EIdLimitExceeded>([&] { connection.ReadReplyLines(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Message(), "The server's reply runs to more than 3 lines; the connection was closed.");
    EXPECT_FALSE(connection.IsConnected());
    EXPECT_EQ(connection.ReceiveBuffer().Size(), 0);
}

// Lines of 5, 3 and 4 bytes, line ends included: a limit of 12 takes them all, one of 11 only two.
TEST_P(LineReading, AReadLimitTakesItsBytesAndNoMore)
{
    Feed("abc\r\nde\nfg\r\nhi\r\nabc\r\nde\nfg\r\n");
    {
        TIdTCPConnection::ReadLimit limit(connection, 12, "not raised");
        EXPECT_EQ(connection.ReadLine(), "abc");
        EXPECT_EQ(connection.ReadLine(), "de");
        EXPECT_EQ(connection.ReadLine(), "fg");
    }
    EXPECT_EQ(connection.ReadLine(), "hi");

    // The inner limit of 5 allows only "abc\r\n", and those bytes count against the outer limit
    // too. After "de\n", 11 − 5 − 3 = 3 bytes remain, fewer than the 4 of "fg\r\n", so the read
    // raises with the outer message and closes the connection.
    TIdTCPConnection::ReadLimit outer(connection, 11, "past 11");
    {
        TIdTCPConnection::ReadLimit inner(connection, 5, "past 5");
        EXPECT_EQ(connection.ReadLine(), "abc");
    }
    EXPECT_EQ(connection.ReadLine(), "de");
    auto error = Raised<EIdLimitExceeded>([&] { connection.ReadLine(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Message(), "past 11");
    EXPECT_FALSE(connection.IsConnected());
}

TEST_P(LineReading, DecodedBytesCountApartFromTheBytesRead)
{
    Feed("abc\r\n");
    TIdTCPConnection::ReadLimit limit(connection, 10, "decoded past 10");
    EXPECT_EQ(connection.ReadLine(), "abc");
    // The 5 bytes read do not count here, so a charge of 10 fits the limit and one more byte
    // raises and closes.
    connection.ChargeDecoded(10);
    auto error = Raised<EIdLimitExceeded>([&] { connection.ChargeDecoded(1); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Message(), "decoded past 10");
    EXPECT_FALSE(connection.IsConnected());
}

struct ReplyRow {
    const char *name;
    const char *input;
    const char *textCode;
    TStringList text;
    // Each row is run under every chunking.
    const char *rest; // the next line after the reply
};

class ReplyReading : public testing::TestWithParam<std::tuple<ReplyRow, TChunking>>
{
};

TEST_P(ReplyReading, ReadsOneReply)
{
    const auto &[row, chunking] = GetParam();
    TMemoryIOHandler handler(row.input, chunking.sizes);
    TIdTCPConnection connection;
    connection.SetIOHandler(&handler);
    connection.ReadReplyLines();
    EXPECT_EQ(connection.LastReply.TextCode(), row.textCode);
    EXPECT_EQ(connection.LastReply.Text, row.text);
    EXPECT_EQ(connection.ReadLine(), row.rest);
}

// In every row the text starts at the fifth byte of the line, whatever the code's length: "-ERR
// no" gives " no", "middle line" gives "le line", and "ab" gives "".
const ReplyRow kReplyRows[] = {
    { "SingleLine", "+OK 2 320\r\nnext\r\n", "+OK", { "2 320" }, "next" },
    { "BlankLinesInFrontAreSkipped", "\r\n  \r\n+OK hi\r\nnext\r\n", "+OK", { "hi" }, "next" },
    { "MultiLineEndsAtCodeAndBlank", "250-first\r\n250-second\r\n250 last\r\nnext\r\n", "250",
        { "first", "second", "last" }, "next" },
    { "ContinuedOkEndsAtOkBlankInAnyCase", "+OK-x\r\nmiddle line\r\n+ok y\r\nnext\r\n", "+OK", { "x", "le line", "y" },
        "next" },
    { "ContinuedEndsAtAShortLine", "+OK-x\r\nab\r\nnext\r\n", "+OK", { "x", "" }, "next" },
    { "LineFeedsAlone", "-ERR no\nnext\n", "-ERR", { " no" }, "next" },
};

std::string ReplyCaseName(const testing::TestParamInfo<std::tuple<ReplyRow, TChunking>> &info)
{
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplyReading,
    testing::Combine(testing::ValuesIn(kReplyRows), testing::ValuesIn(StandardChunkings())), ReplyCaseName);

// ".." and "..b" lose one leading dot when unstuffed, ". " is an ordinary line, "." ends the
// block, and "after" remains.
const char kDotted[] = "a\r\n..\r\n..b\n. \r\n.\r\nafter\r\n";

TEST_P(LineReading, LinesUntilTheDelimiterUndoDotStuffing)
{
    Feed(kDotted);
    TStringList lines;
    // Starting at -1 and ending at 4 shows that the count is set, not added to.
    std::int32_t count = -1;
    connection.ReadLinesUntil(lines, ".", true, count);
    EXPECT_EQ(lines, TStringList({ "a", ".", ".b", ". " })) << "a dot and a blank is no delimiter";
    EXPECT_EQ(count, 4);
    EXPECT_EQ(connection.ReadLine(), "after");
}

TEST_P(LineReading, LinesUntilTheDelimiterKeepDotsWhenAsked)
{
    Feed(kDotted);
    TStringList lines;
    connection.ReadLinesUntil(lines, ".", false);
    EXPECT_EQ(lines, TStringList({ "a", "..", "..b", ". " }));
}

TEST_P(LineReading, LinesUntilTheDelimiterIntoAStreamEndWithCarriageReturnLineFeed)
{
    Feed(kDotted);
    TStringStream stream;
    std::int32_t count = 0;
    connection.ReadLinesUntil(stream, ".", true, count);
    // Each line is written with CRLF, including "..b", which arrived with an LF alone.
    EXPECT_EQ(stream.DataString(), "a\r\n.\r\n.b\r\n. \r\n");
    EXPECT_EQ(count, 4);
}

TEST_P(LineReading, LinesUntilTheDelimiterWithoutTargetOnlyCount)
{
    Feed(kDotted);
    std::int32_t count = 0;
    // With a null target the lines are only counted, but they are still consumed up to the
    // delimiter.
    connection.ReadLinesUntil(nullptr, ".", true, count);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(connection.ReadLine(), "after");
}

TEST_P(LineReading, LinesUntilReportTheBytesTakenInOneBracket)
{
    Feed("ab\r\ncd\n.\r\n");
    std::vector<std::int32_t> counts;
    int begins = 0;
    int ends = 0;
    connection.OnWorkBegin = [&](TIdBaseComponent *, TWorkMode mode, std::int32_t) { begins += mode == wmRead; };
    connection.OnWork = [&](TIdBaseComponent *, TWorkMode, std::int32_t count) { counts.push_back(count); };
    connection.OnWorkEnd = [&](TIdBaseComponent *, TWorkMode mode) { ends += mode == wmRead; };
    TStringList lines;
    connection.ReadLinesUntil(lines, ".", true);
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);
    // The totals run 4 ("ab\r\n"), then 4 + 3 = 7 ("cd\n"), then 7 + 3 = 10 (".\r\n"), all inside
    // one read bracket.
    EXPECT_EQ(counts, (std::vector<std::int32_t> { 4, 7, 10 }));
}

TEST_P(LineReading, LinesUntilKeepWhatWasReadWhenTheConnectionFails)
{
    Feed("one\r\ntwo\r\n");
    int ends = 0;
    connection.OnWorkEnd = [&](TIdBaseComponent *, TWorkMode) { ++ends; };
    TStringList lines;
    // The lines read before the close stay in the list, and the read bracket is closed on the way
    // out.
    EXPECT_THROW(connection.ReadLinesUntil(lines, ".", true), EIdConnClosedGracefully);
    EXPECT_EQ(lines, TStringList({ "one", "two" }));
    EXPECT_EQ(ends, 1) << "the bracket is closed on the way out";
    EXPECT_EQ(connection.WorkLevel(wmRead), 0);
}

TEST_P(LineReading, ReadExactTakesExactlyTheCount)
{
    Feed("0123456789rest\r\n");
    char block[10];
    connection.ReadExact(block, 10);
    EXPECT_EQ(std::string(block, 10), "0123456789");
    EXPECT_EQ(connection.ReadLine(), "rest");
}

TEST_P(LineReading, ReadExactRaisesWhenThePeerClosesEarlyAndKeepsTheBytes)
{
    Feed("0123");
    char block[10] = {};
    // On an early close nothing is copied, and the four bytes stay in the buffer.
    EXPECT_THROW(connection.ReadExact(block, 10), EIdConnClosedGracefully);
    EXPECT_EQ(connection.ReceiveBuffer().View(), "0123");
    EXPECT_EQ(block[0], '\0') << "nothing is copied";
}

TEST_P(LineReading, StreamReadsTakeExactlyTheCountOrRaise)
{
    Feed("0123456789abcdefghij01234");
    TIdTCPStream stream(connection);
    char block[10];
    EXPECT_EQ(stream.Read(block, 10), 10);
    EXPECT_EQ(std::string(block, 10), "0123456789");
    EXPECT_EQ(stream.Read(block, 10), 10);
    EXPECT_EQ(std::string(block, 10), "abcdefghij");
    // Only 5 of the 25 bytes remain, fewer than the 10 asked for, so the third read raises.
    EXPECT_THROW(stream.Read(block, 10), EIdConnClosedGracefully);
}

TEST(ReadExact, CountZeroDoesNotTouchTheConnection)
{
    TIdTCPConnection connection; // never opened: any read would raise "Not Connected"
    char block[1];
    connection.ReadExact(block, 0);
    // A null destination also returns without reading, even with a count of 5.
    connection.ReadExact(nullptr, 5);
}

TEST(ReadExact, BufferedBytesNeedNoWait)
{
    TMemoryIOHandler handler("abcdef");
    TIdTCPConnection connection;
    connection.SetIOHandler(&handler);
    // Six bytes are buffered after one wait. ReadExact then needs no further wait, which the Waits
    // count of 1 confirms; any wait would have raised a time-out.
    EXPECT_EQ(connection.FillReceiveBuffer(true, DefaultTimeLimit, true), 6);
    handler.WhenDrained = TMemoryIOHandler::Drained::Timeout;
    char block[6];
    connection.ReadExact(block, 6);
    EXPECT_EQ(std::string(block, 6), "abcdef");
    EXPECT_EQ(handler.Waits, 1);
}

TEST(TCPStream, WritesGoToTheSocketAndThereIsNoPosition)
{
    TMemoryIOHandler handler;
    TIdTCPConnection connection;
    connection.SetIOHandler(&handler);
    TIdTCPStream stream(connection);
    EXPECT_EQ(stream.Write("hello", 5), 5);
    EXPECT_EQ(handler.Sent, "hello");
    // Every seek gives -1, whatever the origin.
    EXPECT_EQ(stream.Seek(0, TSeekOrigin::soBeginning), -1);
    EXPECT_EQ(stream.Seek(3, TSeekOrigin::soCurrent), -1);
    EXPECT_EQ(stream.Seek(0, TSeekOrigin::soEnd), -1);
}

TEST(ReadLine, ReadTimeoutRaisesAndKeepsTheBuffer)
{
    TMemoryIOHandler handler("partial");
    handler.WhenDrained = TMemoryIOHandler::Drained::Timeout;
    TIdTCPConnection connection;
    connection.SetIOHandler(&handler);
    // When ReadTimeout runs out, EIdReadTimeout is raised, the partial bytes stay buffered and the
    // connection stays open. Once more data arrives, the line is completed with those earlier
    // bytes.
    connection.ReadTimeout = 50;
    auto error = Raised<EIdReadTimeout>([&] { connection.ReadLine(); });
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->what(), "Read Timeout");
    EXPECT_EQ(connection.ReceiveBuffer().View(), "partial");
    EXPECT_TRUE(connection.IsConnected());
    handler.Feed(" line\r\n");
    EXPECT_EQ(connection.ReadLine(), "partial line");
}

TEST(ReadLine, AnExpiredExplicitTimeLimitGivesTheEmptyString)
{
    TMemoryIOHandler handler("partial");
    handler.WhenDrained = TMemoryIOHandler::Drained::Timeout;
    TIdTCPConnection connection;
    connection.SetIOHandler(&handler);
    // An explicit limit that runs out gives "" instead of raising, and the buffer is kept.
    EXPECT_EQ(connection.ReadLine("", 10), "");
    EXPECT_EQ(connection.ReceiveBuffer().View(), "partial");
}

} // namespace
