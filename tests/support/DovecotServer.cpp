/*
 * Describes the interop Dovecot from one-line files in the state folder named by
 * MAILREADER_DOVECOT_STATE, and lists the sample mailbox files.
 */
#include "support/DovecotServer.h"

#include "common/IdGlobal.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace
{

// Gives an empty string when the file is missing or empty.
std::string FirstLine(const std::filesystem::path &file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// The suffix is appended to the folder name: state "/tmp/d" with "-oauth" reads "/tmp/d-oauth".
// Only a positive port makes the server found. The result of reading oauth_port is not checked, so
// a missing file does not hide the server.
std::optional<TDovecotServer> FindIn(const char *suffix)
{
    const char *state = std::getenv("MAILREADER_DOVECOT_STATE");
    if (!state || !*state)
        return std::nullopt;
    std::filesystem::path folder(std::string(state) + suffix);
    TDovecotServer server;
    if (!TryStrToInt(FirstLine(folder / "port"), server.port) || server.port <= 0)
        return std::nullopt;
    server.user = FirstLine(folder / "user");
    server.password = FirstLine(folder / "password");
    server.log = FirstLine(folder / "runtime") + "/dovecot.log";
    TryStrToInt(FirstLine(folder / "oauth_port"), server.oauthPort);
    return server;
}

} // namespace

std::optional<TDovecotServer> TDovecotServer::Find() { return FindIn(""); }

std::optional<TDovecotServer> TDovecotServer::FindOAuth() { return FindIn("-oauth"); }

std::vector<std::string> TDovecotServer::MailboxFiles()
{
    std::vector<std::string> files;
    for (const auto &entry :
        std::filesystem::directory_iterator(std::string(MAILREADER_TEST_DATA) + "/sample-mailbox")) {
        if (entry.is_regular_file())
            files.push_back(entry.path().string());
    }
    // Name order, which is the order the messages were filled in.
    std::sort(files.begin(), files.end());
    return files;
}
