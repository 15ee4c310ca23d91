// The socket layer's shared services: the messages of socket errors and raising them (the numbers
// and their texts are os/SocketError.h), and turning a host name into the address to connect to.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// "Socket Error # <code>", CR LF, then the number's text.
std::string SocketErrorMessage(std::int32_t code);

// Raises EIdSocketError with SocketErrorCode = code and SocketErrorMessage(code).
[[noreturn]] void ThrowSocketError(std::int32_t code);

// Whether text is four fields split at its first three dots, each an integer from 0 to 255.
// The fourth field is everything after the third dot, so "1.2.3.4.5" is no dotted address.
bool IsDottedAddress(std::string_view text);

// The address to connect to for host: "127.0.0.1" for LOCALHOST in any letter case without a
// lookup, a dotted address unchanged, and otherwise the first IPv4 address of the system's lookup.
// A failed lookup raises EIdSocketError with the lookup's number (11001 "Host not found.").
std::string ResolveHostAddress(const std::string &host);
