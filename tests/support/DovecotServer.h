// The private Dovecot of the interop tests, as scripts/dovecot-test-server.sh left it: ctest starts
// it as the fixture "dovecot" and names its state folder in MAILREADER_DOVECOT_STATE.
//
//     auto server = TDovecotServer::Find();
//     if (!server) GTEST_SKIP() << TDovecotServer::kNotRunning;
//     server->SetUpClient(pop);
//
// The mailbox holds the files of tests/data/sample-mailbox/ in name order, one message each.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TDovecotServer {
    std::string host = "127.0.0.1";
    std::int32_t port = 0;
    std::string user;
    std::string password;
    // Dovecot's log while it runs: each login's line names its mechanism ("method=PLAIN") and the
    // client's port ("rport=...").
    std::string log;
    // Where the OAuth one asks whether a token is good (scripts/dovecot-test-server.sh).
    std::int32_t oauthPort = 0;

    // Points a POP3 client at this server as its user, with a read timeout, so that a server that
    // stops answering fails the test instead of hanging it.
    template <typename Client> void SetUpClient(Client &pop) const
    {
        pop.SetHost(host);
        pop.SetPort(port);
        pop.Username = user;
        pop.Password = password;
        pop.ReadTimeout = 10000;
    }

    // The running server, or nothing when none was started.
    static std::optional<TDovecotServer> Find();
    // The one that takes OAuth 2.0 tokens only, whose state folder is that one's with "-oauth".
    static std::optional<TDovecotServer> FindOAuth();

    // The files the mailbox was filled from, in message-number order.
    static std::vector<std::string> MailboxFiles();

    static constexpr const char *kNotRunning = "no test Dovecot: run through ctest, or start "
                                               "scripts/dovecot-test-server.sh and set MAILREADER_DOVECOT_STATE";
};
