// The TCP client that reads messages: the message header and body reading build on it.
#pragma once

#include "transport/IdTCPClient.h"

class TIdMessageClient : public TIdTCPClient
{
public:
    TIdMessageClient() = default;
};
