// The body reading with its part decoders (MIME parts, base64, quoted-printable, UUE and XXE blocks)
// over any lines, read from a connection through the POP3 answer framing as a RETR answer is. The first byte picks the
// message's header from a small table (so that the fuzzer spends its time on bodies, not on finding a boundary), how
// the bytes are cut into receives, and whether the end line "." follows the input. Checks that every stored attachment
// lies in the private temporary directory.
#include "DecoderFuzzCheck.h"
#include "FuzzConnection.h"
#include "message/IdMessage.h"
#include "message/IdMessageClient.h"
#include "os/System.h"
#include "os/TempFiles.h"
#include "pop3/POP3Answer.h"

#include <array>
#include <filesystem>

namespace
{

constexpr std::array<const char *, 8> kHeaders {
    "Subject: plain\r\n",
    "Content-Type: multipart/mixed; boundary=\"b\"\r\n",
    "Content-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n",
    "Content-Type: text/plain; charset=big5\r\nContent-Transfer-Encoding: quoted-printable\r\n",
    "Content-Type: application/octet-stream; name=\"a.bin\"\r\nContent-Transfer-Encoding: base64\r\n",
    "Content-Type: multipart/alternative; boundary=\"=_x\"\r\nContent-Transfer-Encoding: 7bit\r\n",
    "Content-Type: multipart/mixed\r\n",
    "MIME-Version: 1.0\r\nContent-Type: text/html\r\nContent-Disposition: attachment; filename=\"x.htm\"\r\n",
};
constexpr std::array<std::size_t, 4> kChunks { 1, 5, 2048, 32768 };

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const unsigned flags = data[0];
    std::string answer = kHeaders[flags & 7];
    answer += "\r\n";
    answer.append(reinterpret_cast<const char *>(data + 1), size - 1);
    if ((flags & 64) == 0)
        answer += "\r\n.\r\n";

    TFuzzTempDir &temp = TFuzzTempDir::Instance();
    {
        TFuzzIOHandler handler(answer, kChunks[(flags >> 3) & 3]);
        TIdMessageClient client;
        client.SetIOHandler(&handler);
        handler.SocketConnect({}, 0, {}, 0, DefaultTimeLimit);
        TIdMessage message;
        try {
            TPOP3Answer lines(client);
            if (client.ReadMessageHeader(message, lines, false))
                client.ReadMessageBody(message, lines);
        } catch (const Exception &) {
        }
        RequireStoredInTempDir(message);
        client.SetIOHandler(nullptr);
    }
    temp.Empty();
    return 0;
}
