#include "os/Keyring.h"

#include "os/CharsetDecoder.h"
#include "os/Module.h"

#include <cstring>
#include <gio/gio.h>
#include <libsecret/secret.h>
#include <optional>
#include <type_traits>

namespace os
{

namespace
{

    // libsecret, and GLib below it, are loaded the first time the keyring is asked for rather than
    // at every start: a run without a keyring (the console modes on most machines) neither maps
    // nor initialises them, which saves the start a tenth of its time and memory. The headers
    // give the functions' types; nothing is linked.
    struct TLibsecret {
        decltype(&g_bus_get_sync) busGetSync;
        decltype(&g_dbus_connection_call_sync) connectionCallSync;
        decltype(&g_variant_new) variantNew;
        decltype(&g_variant_get_type_string) variantTypeString;
        decltype(&g_variant_get) variantGet;
        decltype(&g_variant_unref) variantUnref;
        decltype(&g_object_unref) objectUnref;
        decltype(&g_error_free) errorFree;
        decltype(&secret_password_lookup_nonpageable_sync) lookup;
        decltype(&secret_password_free) passwordFree;
        decltype(&secret_password_store_sync) store;
        decltype(&secret_password_clear_sync) clear;
    };

    // Nothing when the library is not installed: there is then no keyring to ask.
    const TLibsecret *Libsecret()
    {
        static const std::optional<TLibsecret> loaded = []() -> std::optional<TLibsecret> {
            bool found = true;
            const auto symbol = [&found](auto &function, const char *name) {
                std::string error;
                void *address = ModuleSymbol("libsecret-1.so.0", name, error);
                found = found && address;
                function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(address);
            };
            TLibsecret library {};
            symbol(library.busGetSync, "g_bus_get_sync");
            symbol(library.connectionCallSync, "g_dbus_connection_call_sync");
            symbol(library.variantNew, "g_variant_new");
            symbol(library.variantTypeString, "g_variant_get_type_string");
            symbol(library.variantGet, "g_variant_get");
            symbol(library.variantUnref, "g_variant_unref");
            symbol(library.objectUnref, "g_object_unref");
            symbol(library.errorFree, "g_error_free");
            symbol(library.lookup, "secret_password_lookup_nonpageable_sync");
            symbol(library.passwordFree, "secret_password_free");
            symbol(library.store, "secret_password_store_sync");
            symbol(library.clear, "secret_password_clear_sync");
            if (!found)
                return std::nullopt;
            return library;
        }();
        return loaded ? &*loaded : nullptr;
    }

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
    void Forget(const TLibsecret &library, GError *error)
    {
        if (error)
            library.errorFree(error);
    }

    // D-Bus carries UTF-8 only; the account of a user name in another code page cannot be named there.
    bool Utf8(const std::string &text) { return IsValidUtf8(text); }

    bool Nameable(const TKeyringAccount &account) { return Utf8(account.Host) && Utf8(account.User); }

} // namespace

bool KeyringRunning()
{
    const TLibsecret *library = Libsecret();
    if (!library)
        return false;
    GError *error = nullptr;
    GDBusConnection *bus = library->busGetSync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        Forget(*library, error);
        return false;
    }
    // A second at most: a bus that does not answer has no keyring anyone could wait for.
    GVariant *reply = library->connectionCallSync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus", "NameHasOwner", library->variantNew("(s)", "org.freedesktop.secrets"), nullptr,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, 1000, nullptr, &error);
    library->objectUnref(bus);
    if (!reply) {
        Forget(*library, error);
        return false;
    }
    gboolean owned = FALSE;
    if (std::strcmp(library->variantTypeString(reply), "(b)") == 0)
        library->variantGet(reply, "(b)", &owned);
    library->variantUnref(reply);
    return owned;
}

std::optional<std::string> KeyringLookup(const TKeyringAccount &account)
{
    const TLibsecret *library = Libsecret();
    if (!library || !Nameable(account))
        return std::nullopt;
    GError *error = nullptr;
    // Non-pageable memory, which secret_password_free wipes.
    gchar *found = library->lookup(Schema(), nullptr, &error, "host", account.Host.c_str(), "port",
        static_cast<gint>(account.Port), "user", account.User.c_str(), nullptr);
    Forget(*library, error);
    if (!found)
        return std::nullopt;
    // Made in place, so that the only copy is the one handed back.
    std::optional<std::string> password;
    if (*found)
        password.emplace(found, std::strlen(found));
    library->passwordFree(found);
    return password;
}

bool KeyringStore(const TKeyringAccount &account, const std::string &label, const std::string &password)
{
    const TLibsecret *library = Libsecret();
    if (!library || !Nameable(account) || !Utf8(label) || !Utf8(password) || password.find('\0') != std::string::npos)
        return false;
    GError *error = nullptr;
    const bool stored
        = library->store(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), password.c_str(), nullptr, &error, "host",
            account.Host.c_str(), "port", static_cast<gint>(account.Port), "user", account.User.c_str(), nullptr);
    Forget(*library, error);
    return stored;
}

bool KeyringRemove(const TKeyringAccount &account)
{
    const TLibsecret *library = Libsecret();
    if (!library || !Nameable(account))
        return false;
    GError *error = nullptr;
    const bool removed = library->clear(Schema(), nullptr, &error, "host", account.Host.c_str(), "port",
        static_cast<gint>(account.Port), "user", account.User.c_str(), nullptr);
    Forget(*library, error);
    return removed;
}

} // namespace os
