// The desktop's keyring: the Secret Service (freedesktop.org) on the session bus, through
// libsecret, where the desktop keeps its users' passwords encrypted and unlocked with their login.
// One password per account (host, port, user). Nothing here starts a service or asks the user
// anything of its own: where none runs, or it fails, the calls say so by their results.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace os
{

struct TKeyringAccount {
    std::string Host;
    std::int32_t Port = 0;
    std::string User;
};

// Whether a Secret Service runs on the session bus now. Asked of the bus, so that a service that
// could only be started on demand (and might then ask to unlock a keyring) counts as none.
bool KeyringRunning();

// The password kept for the account; nothing when none is kept or the keyring cannot be asked.
// The copies the library made are wiped; the caller wipes the one it gets.
std::optional<std::string> KeyringLookup(const TKeyringAccount &account);

// Keeps the password for the account, in place of one kept before, in the default collection
// under label. False when the keyring refused or cannot be asked.
bool KeyringStore(const TKeyringAccount &account, const std::string &label, const std::string &password);

// Forgets the password kept for the account. False when none was kept or the keyring cannot be asked.
bool KeyringRemove(const TKeyringAccount &account);

} // namespace os
