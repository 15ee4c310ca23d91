// One mailbox text parsed into an item, formatted back and parsed again.
#include "message/IdEMailAddress.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char *>(data), size);
    TIdEMailAddressItem item;
    try {
        item.SetText(text);
    } catch (const EIdEmailParseError &) {
        // the item keeps what was parsed before the "@" outside the address
    }
    TIdEMailAddressItem again;
    try {
        again.SetText(item.Text());
    } catch (const EIdEmailParseError &) {
    }
    (void)again.FormatAddress();
    return 0;
}
