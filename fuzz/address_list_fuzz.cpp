// A header value split into a list of mailboxes, and the list formatted back.
#include "message/IdEMailAddress.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char *>(data), size);
    TIdEMailAddressList list;
    try {
        ParseAddressList(list, text);
    } catch (const EIdEmailParseError &) {
        // the items parsed so far stay in the list
    }
    (void)list.Text();
    (void)list.EMailAddresses();
    return 0;
}
