/*
 * Gives the default connect, which does nothing, and the check that turns a failed socket call's
 * result into either a tolerated error or a call to ThrowSocketError.
 */
#include "transport/IdIOHandler.h"

#include "transport/IdStack.h"

#include <algorithm>

void TIdIOHandler::SocketConnect(const std::string &, std::int32_t, const std::string &, std::int32_t, std::int32_t) { }

bool TIdIOHandler::CheckSocketResult(std::int32_t result, std::initializer_list<std::int32_t> tolerated)
{
    if (result != -1)
        return false;
    if (std::find(tolerated.begin(), tolerated.end(), lastSocketError_) != tolerated.end())
        return true;
    ThrowSocketError(lastSocketError_);
}
