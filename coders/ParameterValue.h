// Parameters of structured header values ("attachment; filename*=utf-8''%E5%A0%B1.pdf"), read as
// Unicode for the reading mode that keeps texts in UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The value of the parameter name (any letter case) in UTF-8, or none when it is not given. RFC 2231
// forms come first: "name*=charset'language'%XX..." and the sections "name*0", "name*1*", ... joined
// in order up to the first missing one, each "*" section percent-decoded, the whole converted from
// the first section's charset. Otherwise the plain "name=" value, quoted or not, with its encoded
// words decoded (DecodeHeaderToUtf8). Never raises; a charset that is unknown reads as UTF-8 when
// valid and as Big5 otherwise.
std::optional<std::string> ParameterValueUtf8(std::string_view headerValue, std::string_view name);
