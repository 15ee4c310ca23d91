// The exception tree. Every failure of the reader is one of these, carrying a byte-string message
// that is shown to the user as it stands, so the texts are fixed and exact.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

class Exception : public std::exception
{
public:
    explicit Exception(std::string message)
        : message_(std::move(message))
    {
    }
    const char *what() const noexcept override { return message_.c_str(); }
    const std::string &Message() const noexcept { return message_; }

private:
    std::string message_;
};

// An action the user called off (Cancel in a box that asked): it ends the event handler as an error
// would, but the error report shows nothing, since the user knows.
class EAbort : public Exception
{
    using Exception::Exception;
};

// The integer conversion's failure: "'%s' is not a valid integer value".
class EConvertError : public Exception
{
    using Exception::Exception;
};

// Files that cannot be created, opened, read or written.
class EFileStreamError : public Exception
{
    using Exception::Exception;
};

// Assigning one object from another of a class it cannot take.
class EConvertAssign : public Exception
{
    using Exception::Exception;
};

class EIdException : public Exception
{
    using Exception::Exception;
};

class EIdSilentException : public EIdException
{
    using EIdException::EIdException;
};
class EIdConnClosedGracefully : public EIdSilentException
{
    using EIdSilentException::EIdSilentException;
};

class EIdAlreadyConnected : public EIdException
{
    using EIdException::EIdException;
};
class EIdClosedSocket : public EIdException
{
    using EIdException::EIdException;
};
class EIdReadTimeout : public EIdException
{
    using EIdException::EIdException;
};
class EIdReadLnMaxLineLengthExceeded : public EIdException
{
    using EIdException::EIdException;
};
class EIdConnectTimeout : public EIdException
{
    using EIdException::EIdException;
};
// The server sent more than the reader takes from any real mailbox: a reply of endless lines, a
// header or a message far past any real one, or more messages than a list can hold.
class EIdLimitExceeded : public EIdException
{
    using EIdException::EIdException;
};
class EIdConnectException : public EIdException
{
    using EIdException::EIdException;
};
class EIdInvalidSocket : public EIdException
{
    using EIdException::EIdException;
};
// Stub: the system's socket library needs no loading, so nothing raises it.
class EIdWS2StubError : public EIdException
{
    using EIdException::EIdException;
};

class EIdProtocolReplyError : public EIdException
{
public:
    EIdProtocolReplyError(std::int32_t replyCode, std::string message)
        : EIdException(std::move(message))
        , ReplyCode(replyCode)
    {
    }
    std::int32_t ReplyCode;
};

class EIdSocketError : public EIdException
{
public:
    EIdSocketError(std::int32_t socketErrorCode, std::string message)
        : EIdException(std::move(message))
        , SocketErrorCode(socketErrorCode)
    {
    }
    std::int32_t SocketErrorCode;
};

class EIdSocketHandleError : public EIdException
{
    using EIdException::EIdException;
};
class EIdCouldNotBindSocket : public EIdSocketHandleError
{
    using EIdSocketHandleError::EIdSocketHandleError;
};

class EIdStackError : public EIdException
{
    using EIdException::EIdException;
};
class EIdStackInitializationFailed : public EIdStackError
{
    using EIdStackError::EIdStackError;
};

class EIdTCPConnectionError : public EIdException
{
    using EIdException::EIdException;
};
class EIdNotEnoughDataInBuffer : public EIdTCPConnectionError
{
    using EIdTCPConnectionError::EIdTCPConnectionError;
};
class EIdNotConnected : public EIdTCPConnectionError
{
    using EIdTCPConnectionError::EIdTCPConnectionError;
};
class EIdObjectTypeNotSupported : public EIdTCPConnectionError
{
    using EIdTCPConnectionError::EIdTCPConnectionError;
};

// The message model's failures.
class EIdMessageException : public EIdException
{
    using EIdException::EIdException;
};
class EIdCanNotCreateMessagePart : public EIdMessageException
{
    using EIdMessageException::EIdMessageException;
};
class EIdFailedToRetreiveTimeZoneInfo : public EIdException
{
    using EIdException::EIdException;
};
