// The list of a mailbox as Receive makes it, against a server whose every byte after the login is
// the fuzz input: CAPA, STAT, one LIST (and one UIDL with a header cache), then the TOP and LIST n
// answers, pipelined where CAPA announced PIPELINING, read in order.
// The first byte picks how the bytes are cut into receives, whether a (fresh) header cache takes
// part, how many rows are listed at most, and whether the limits on reply lines and header size are
// the real ones or small enough for an input to reach.
#include "FuzzConnection.h"
#include "message/IdMessage.h"
#include "pop3/IdPOP3.h"
#include "pop3/IdPOP3HeaderCache.h"
#include "pop3/IdPOP3Listing.h"

#include <array>
#include <optional>

namespace
{

constexpr std::array<std::size_t, 4> kChunks { 1, 3, 64, 32768 };
constexpr std::array<std::int32_t, 4> kRowLimits { 1, 3, 8, 300 };
constexpr std::string_view kLogin = "+OK ready\r\n+OK\r\n+OK\r\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const unsigned flags = data[0];
    std::string server(kLogin);
    server.append(reinterpret_cast<const char *>(data + 1), size - 1);
    TFuzzTempDir &temp = TFuzzTempDir::Instance();
    {
        TFuzzIOHandler handler(server, kChunks[flags & 3]);
        TIdPOP3 pop3;
        pop3.SetIOHandler(&handler);
        pop3.SetHost("127.0.0.1");
        pop3.Username = "bob";
        pop3.Password = "secret";
        if (flags & 64) {
            pop3.MaxReplyLines = 3;
            pop3.MaxHeaderSize = 200;
        }
        std::optional<TIdPOP3HeaderCache> cache;
        if (flags & 4) {
            cache.emplace(temp.Path().string(), "127.0.0.1", 110, "bob", psNone);
            cache->Load();
        }
        try {
            pop3.OpenConnection(DefaultTimeLimit);
            const std::int32_t rows = kRowLimits[(flags >> 3) & 3];
            TIdPOP3Listing listing(pop3, rows, cache ? &*cache : nullptr);
            TIdMessage message;
            for (std::int32_t i = 1; i <= std::min(listing.Count(), rows); ++i) {
                message.ClearMessage();
                listing.ReadHeader(i, message);
                listing.ReadSize(i);
            }
        } catch (const Exception &) {
        }
        pop3.SetIOHandler(nullptr);
    }
    temp.Empty();
    return 0;
}
