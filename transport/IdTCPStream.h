// A stream over a connection, for readers that take their lines from a stream: reads take exactly
// the bytes asked for, writes go to the socket, and there is no position or size.
#pragma once

#include "common/Streams.h"

class TIdTCPConnection;

class TIdTCPStream final : public TStream
{
public:
    // The connection is not owned.
    explicit TIdTCPStream(TIdTCPConnection &connection)
        : connection_(connection)
    {
    }

    TIdTCPConnection &Connection() const { return connection_; }

    // Exactly count bytes, or an exception; never fewer.
    std::int64_t Read(void *buffer, std::int64_t count) override;
    std::int64_t Write(const void *buffer, std::int64_t count) override;
    // Always -1.
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

private:
    TIdTCPConnection &connection_;
};
