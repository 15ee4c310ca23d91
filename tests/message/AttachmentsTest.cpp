// The one name an attachment is listed and saved under (SafeFileName): never a path, never hidden,
// never an option, never a character that shows nothing or turns the text around, one spelling for
// one name; named from its type when the message gives none.
#include "message/Attachments.h"

#include "os/CodePage.h"
#include "support/NamedCases.h"

#include <gtest/gtest.h>
#include <string>

namespace
{

struct NameRow {
    const char *name;
    std::string given;
    std::string contentType;
    std::string safe;
    int codePage = 65001;
};

const NameRow kNames[] = {
    { "Kept", "report.pdf", "application/pdf", "report.pdf" },
    { "UnixPath", "../../etc/passwd", "", "passwd" },
    { "WindowsPath", "C:\\temp\\x.exe", "", "x.exe" },
    { "DriveLetter", "C:report.txt", "", "report.txt" },
    { "ControlBytes", std::string("a\0b\r\n\x1B\x7F", 7), "", "a_b____" },
    { "Hidden", ".profile", "", "profile" },
    { "DotDot", "..", "application/octet-stream", "attachment.bin" },
    { "EndsInASlash", "dir/", "image/png", "image.png" },
    { "Option", "-rf", "", "_rf" },
    { "OptionAfterDots", "..--help", "", "_-help" },
    { "RightToLeftOverride", "invoice\u202Efdp.exe", "", "invoice_fdp.exe" },
    { "Isolates", "a\u2066b\u2069.txt", "", "a_b_.txt" },
    { "ZeroWidth", "pay\u200Bpal.html", "", "pay_pal.html" },
    { "C1Control", "a\u0085b\u009B.txt", "", "a_b_.txt" },
    { "Decomposed", "e\u0301te\u0301.txt", "", "\u00e9t\u00e9.txt" },
    { "InvalidUtf8", "\xFF.txt", "", "\uFFFD.txt" },
    { "ForwardedMessage", "", "message/rfc822", "message.eml" },
    { "NamedForwardedMessage", "Re: hello", "message/rfc822; name=x", "hello.eml" },
    { "ForwardedMessageWithItsExtension", "hello.EML", "message/rfc822", "hello.EML" },
    { "DeliveryStatus", "", "message/delivery-status", "delivery-status.txt" },
    { "Signature", "", "application/pgp-signature; name=x", "signature.asc" },
    { "TypeWithOddBytes", "", "image/p\xC3\xA9ng", "attachment.bin" },
    { "TypeWithTwoSlashesIsNoPath", "", "image/png/png", "attachment.bin" },
    { "NoType", "", "", "attachment" },
    { "LongKeepsExtension", std::string(300, 'n') + ".pdf", "", std::string(251, 'n') + ".pdf" },
    { "LongCutAtACharacter",
        std::string(100, 'x') +
            [] {
                std::string name;
                for (int i = 0; i < 100; ++i)
                    name += "\u4e2d";
                return name;
            }()
            + ".txt",
        "",
        std::string(100, 'x') +
            [] {
                std::string name;
                for (int i = 0; i < 50; ++i)
                    name += "\u4e2d";
                return name;
            }()
            + ".txt" },
    // In Big5 the bytes 0x80 to 0x9F lead characters, and "\" (0x5C) ends some: both stay.
    { "Big5", "\xB3\xF8\xA7\x69.txt", "", "\xB3\xF8\xA7\x69.txt", 950 },
    { "Big5TrailByteLikeBackslash", "dir\\\xB3\x5C.txt", "", "\xB3\x5C.txt", 950 },
    { "Big5BrokenCharacterHidesNoSlash", "\xB3/x", "", "\xB3_x", 950 },
};

class SafeFileNames : public testing::TestWithParam<NameRow>
{
};

TEST_P(SafeFileNames, AreOnesAFolderTakesAsThemselves)
{
    os::TCodePageScope codePage(GetParam().codePage);
    const std::string safe = SafeFileName(GetParam().given, GetParam().contentType);
    EXPECT_EQ(safe, GetParam().safe);
    EXPECT_LE(safe.size(), 255u);
    // A safe name stays as it is: the list and the save may both make it safe.
    EXPECT_EQ(SafeFileName(safe, GetParam().contentType), safe);
}

INSTANTIATE_TEST_SUITE_P(Rows, SafeFileNames, testing::ValuesIn(kNames), CaseName());

} // namespace
