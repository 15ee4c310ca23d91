#include "os/Keyring.h"

#include <cstring>
#include <gio/gio.h>
#include <libsecret/secret.h>

namespace os
{

namespace
{

    // The schema's name is its own: items of other programs with the same attributes never match.
    const SecretSchema *Schema()
    {
        static const SecretSchema schema = { "org.mailreader.Password", SECRET_SCHEMA_NONE,
            {
                { "host", SECRET_SCHEMA_ATTRIBUTE_STRING },
                { "port", SECRET_SCHEMA_ATTRIBUTE_INTEGER },
                { "user", SECRET_SCHEMA_ATTRIBUTE_STRING },
                { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
            },
            0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr };
        return &schema;
    }

    // An error the library reports is freed; what it says matters to nobody above, which is told by
    // the result alone.
    void Forget(GError *error)
    {
        if (error)
            g_error_free(error);
    }

    // D-Bus carries UTF-8 only; the account of a user name in another code page cannot be named there.
    bool Utf8(const std::string &text)
    {
        return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
    }

    bool Nameable(const TKeyringAccount &account) { return Utf8(account.Host) && Utf8(account.User); }

} // namespace

bool KeyringRunning()
{
    GError *error = nullptr;
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        Forget(error);
        return false;
    }
    // A second at most: a bus that does not answer has no keyring anyone could wait for.
    GVariant *reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, 1000, nullptr, &error);
    g_object_unref(bus);
    if (!reply) {
        Forget(error);
        return false;
    }
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

std::optional<std::string> KeyringLookup(const TKeyringAccount &account)
{
    if (!Nameable(account))
        return std::nullopt;
    GError *error = nullptr;
    // Non-pageable memory, which secret_password_free wipes.
    gchar *found = secret_password_lookup_nonpageable_sync(Schema(), nullptr, &error, "host", account.Host.c_str(),
        "port", static_cast<gint>(account.Port), "user", account.User.c_str(), nullptr);
    Forget(error);
    if (!found)
        return std::nullopt;
    // Made in place, so that the only copy is the one handed back.
    std::optional<std::string> password;
    if (*found)
        password.emplace(found, std::strlen(found));
    secret_password_free(found);
    return password;
}

bool KeyringStore(const TKeyringAccount &account, const std::string &label, const std::string &password)
{
    if (!Nameable(account) || !Utf8(label) || !Utf8(password) || password.find('\0') != std::string::npos)
        return false;
    GError *error = nullptr;
    const bool stored = secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), password.c_str(),
        nullptr, &error, "host", account.Host.c_str(), "port", static_cast<gint>(account.Port), "user",
        account.User.c_str(), nullptr);
    Forget(error);
    return stored;
}

bool KeyringRemove(const TKeyringAccount &account)
{
    if (!Nameable(account))
        return false;
    GError *error = nullptr;
    const bool removed = secret_password_clear_sync(Schema(), nullptr, &error, "host", account.Host.c_str(), "port",
        static_cast<gint>(account.Port), "user", account.User.c_str(), nullptr);
    Forget(error);
    return removed;
}

} // namespace os
