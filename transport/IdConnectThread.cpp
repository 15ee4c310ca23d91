/*
 * Runs socket_.Connect on its own thread with stop_ as the wake-up and records any failure text in
 * errorMessage_. It then sets finished_ under lock_ and notifies, so that WaitFinished returns as
 * soon as the connect ends.
 */
#include "transport/IdConnectThread.h"

#include "transport/IdStack.h"

#include <chrono>

TIdConnectThread::TIdConnectThread(os::TcpSocket &socket, std::string address, int port)
    : socket_(socket)
    , address_(std::move(address))
    , port_(port)
{
}

TIdConnectThread::~TIdConnectThread()
{
    // Terminate before the join lets a connect that is still waiting end; the join is needed
    // because destroying a joinable std::thread ends the program.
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
        // Caught here because an exception leaving the thread's function would end the program.
        errorMessage_ = e.what();
    }
    {
        std::lock_guard guard(lock_);
        finished_ = true;
    }
    finishedChanged_.notify_all();
}

bool TIdConnectThread::Finished() const
{
    std::lock_guard guard(lock_);
    return finished_;
}

bool TIdConnectThread::WaitFinished(int milliseconds)
{
    std::unique_lock guard(lock_);
    return finishedChanged_.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return finished_; });
}
