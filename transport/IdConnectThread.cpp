#include "transport/IdConnectThread.h"

#include "transport/IdStack.h"

TIdConnectThread::TIdConnectThread(os::TcpSocket &socket, std::string address, int port)
    : socket_(socket)
    , address_(std::move(address))
    , port_(port)
{
}

TIdConnectThread::~TIdConnectThread()
{
    Terminate();
    WaitFor();
}

void TIdConnectThread::Start()
{
    if (!thread_.joinable() && !Finished())
        thread_ = std::thread([this] { Execute(); });
}

void TIdConnectThread::Terminate() { stop_.Signal(); }

void TIdConnectThread::WaitFor()
{
    if (thread_.joinable())
        thread_.join();
}

void TIdConnectThread::Execute()
{
    try {
        int error = socket_.Connect(address_, port_, stop_);
        // A socket closed under the connect is the caller giving up, not a failure to report.
        if (error != 0 && error != os::kSocketBadDescriptor && error != os::kSocketNotASocket)
            errorMessage_ = SocketErrorMessage(error);
    } catch (const std::exception &e) {
        errorMessage_ = e.what();
    }
    finished_.store(true, std::memory_order_release);
}
