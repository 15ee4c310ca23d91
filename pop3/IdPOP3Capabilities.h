// What a POP3 server announced in its answer to "CAPA" (RFC 2449), as far as the reader uses it.
#pragma once

// A server that refused the command, or gave an answer that is no status line, announced nothing.
struct TIdPOP3Capabilities {
    bool Pipelining = false;
    bool UIDL = false;
    // LOGIN-DELAY: the least seconds between two logins; 0 for none.
    std::int32_t LoginDelay = 0;

    bool operator==(const TIdPOP3Capabilities &) const = default;
};
