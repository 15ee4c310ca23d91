// Encoded-word decoding of a header value, checked against the same rules carried out step by step on
// a flat string: both must give the same bytes, or fail with the same message.
#include "coders/IdCoderHeader.h"
#include "common/IdException.h"
#include "support/StepwiseHeaderDecoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace
{

std::string Outcome(std::string (*decode)(std::string_view), std::string_view value)
{
    try {
        return "ok:" + decode(value);
    } catch (const EConvertError &e) {
        return "error:" + e.Message();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::string_view value(reinterpret_cast<const char *>(data), size);
    if (Outcome(&DecodeHeaderValue, value) != Outcome(&DecodeHeaderValueStepwise, value))
        std::abort();
    return 0;
}
