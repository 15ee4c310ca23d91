/*
 * Keeps the program's code page in one atomic, read from MAILREADER_CODEPAGE on first use or else
 * 950, and derives two things from it: which bytes lead a double-byte character, and the iconv
 * name to convert with. The lead-byte tables are built at compile time, and LeadBytes hands one of
 * them out by reference, so IsDoubleByteCodePage tells a double-byte page by which table came
 * back. A change through SetSystemCodePage is seen by the next call of each function.
 */
#include "os/CodePage.h"

#include <atomic>
#include <cstdlib>

namespace os
{
namespace
{

    int InitialCodePage()
    {
        // MAILREADER_CODEPAGE lets a user on a non-Big5 setup choose another code page.
        if (const char *env = std::getenv("MAILREADER_CODEPAGE")) {
            // atoi yields 0 for text that is no number, so such text, 0 and negative values all
            // fall back to 950; "932abc" reads as 932.
            int value = std::atoi(env);
            if (value > 0)
                return value;
        }
        return 950;
    }

    std::atomic<int> &CodePageSetting()
    {
        // Initialised once, on the first call from any thread, so the environment is read only
        // then.
        static std::atomic<int> codePage { InitialCodePage() };
        return codePage;
    }

} // namespace

int SystemCodePage() { return CodePageSetting().load(std::memory_order_relaxed); }

void SetSystemCodePage(int codePage) { CodePageSetting().store(codePage, std::memory_order_relaxed); }

namespace
{
    template <int CodePage> constexpr LeadByteTable MakeLeadByteTable()
    {
        LeadByteTable table {};
        for (int byte = 0; byte < 256; ++byte) {
            if constexpr (CodePage == 932)
                table[byte] = (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
            else if constexpr (CodePage == 950)
                table[byte] = byte >= 0x81 && byte <= 0xFE;
        }
        return table;
    }

    constexpr LeadByteTable kShiftJisLeadBytes = MakeLeadByteTable<932>();
    // 936, 949 and 950 share their lead bytes.
    constexpr LeadByteTable kEastAsianLeadBytes = MakeLeadByteTable<950>();
    constexpr LeadByteTable kNoLeadBytes = MakeLeadByteTable<0>();
} // namespace

const LeadByteTable &LeadBytes()
{
    switch (SystemCodePage()) {
    case 932:
        return kShiftJisLeadBytes;
    case 936:
    case 949:
    case 950:
        return kEastAsianLeadBytes;
    default:
        return kNoLeadBytes;
    }
}

bool IsLeadByte(std::uint8_t byte) { return LeadBytes()[byte]; }

// The double-byte code pages are exactly those with lead bytes.
bool IsDoubleByteCodePage() { return &LeadBytes() != &kNoLeadBytes; }

const char *CodePageCharsetName()
{
    switch (SystemCodePage()) {
    case 932:
        return "CP932";
    case 936:
        return "CP936";
    case 949:
        return "CP949";
    case 950:
        return "CP950";
    case 1252:
        return "CP1252";
    case 28591:
        return "ISO-8859-1";
    case 65001:
        return "UTF-8";
    default:
        return "CP950";
    }
}

} // namespace os
