// The encoded-word rules of DecodeHeaderValue carried out one step at a time on a flat copy of the
// value, as they are written. Each replacement copies the rest of the value, so this is quadratic on
// long values; it is the yardstick that the tests, the fuzz target and the benchmark hold the real
// decoder against.
#pragma once

#include <string>
#include <string_view>

std::string DecodeHeaderValueStepwise(std::string_view value);
