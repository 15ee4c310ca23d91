// What a POP3 server announced in its answer to "CAPA" (RFC 2449), as far as the reader uses it.
#pragma once

// A server that refused the command, or gave an answer that is no status line, announced nothing.
struct TIdPOP3Capabilities {
    bool Pipelining = false;
    bool UIDL = false;

    bool operator==(const TIdPOP3Capabilities &) const = default;
};
