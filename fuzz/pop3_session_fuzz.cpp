// A whole POP3 conversation against a server whose every byte is the fuzz input: greeting, login
// (USER/PASS or APOP), STAT, then TOP, LIST and RETR for the first messages, each step run on as
// the window would run the next command after an error. The first byte picks the login, the line
// limit, how the bytes are cut into receives and whether the limits on replies, headers and
// messages are the real ones or small enough for an input to reach; the rest is what the server
// sends.
#include "FuzzConnection.h"
#include "message/IdMessage.h"
#include "pop3/IdPOP3.h"

#include <algorithm>
#include <array>
#include <functional>

namespace
{

constexpr std::array<std::size_t, 4> kChunks { 1, 3, 64, 32768 };
constexpr std::array<std::int32_t, 4> kLineLimits { 16384, 100, 0, 7 };

// One command of the window: an error ends it, and the next command is tried all the same.
void Step(const std::function<void()> &command)
{
    try {
        command();
    } catch (const Exception &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const unsigned flags = data[0];
    const std::string_view server(reinterpret_cast<const char *>(data + 1), size - 1);
    TFuzzTempDir &temp = TFuzzTempDir::Instance();
    {
        TFuzzIOHandler handler(server, kChunks[flags & 3]);
        TIdPOP3 pop3;
        pop3.SetIOHandler(&handler);
        pop3.SetHost("127.0.0.1");
        pop3.Username = "bob";
        pop3.Password = "secret";
        pop3.APOP = (flags & 4) != 0;
        pop3.MaxLineLength = kLineLimits[(flags >> 3) & 3];
        pop3.MaxLineAction = (flags & 32) ? maSplit : maException;
        if (flags & 64) {
            pop3.MaxReplyLines = 3;
            pop3.MaxHeaderSize = 200;
            pop3.MessageSizeMargin = 100;
            pop3.UnlistedMessageLimit = 300;
        }

        TIdMessage message;
        std::int32_t count = 0;
        Step([&] { pop3.OpenConnection(DefaultTimeLimit); });
        Step([&] { count = pop3.MessageCount(); });
        const std::int32_t listed = std::clamp(count, 1, 3);
        for (std::int32_t i = 1; i <= listed; ++i) {
            Step([&] {
                message.ClearMessage();
                pop3.FetchHeader(i, message);
                pop3.MessageSize(i);
            });
        }
        for (std::int32_t i = 1; i <= std::min(listed, 2); ++i) {
            Step([&] {
                message.ClearMessage();
                pop3.FetchMessage(i, message);
            });
        }
        Step([&] { pop3.CloseConnection(); });
        pop3.SetIOHandler(nullptr);
    }
    temp.Empty();
    return 0;
}
