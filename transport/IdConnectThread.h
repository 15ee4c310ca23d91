// The worker of a time-limited connect: it performs the connect while the caller's thread waits
// in slices and keeps the window answering. It touches nothing but the socket, and a caller that
// gives up wakes it and waits for it to end before the socket is closed, so the descriptor is
// never closed under a running system call.
#pragma once

#include "os/Socket.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class TIdConnectThread
{
public:
    // Created suspended.
    TIdConnectThread(os::TcpSocket &socket, std::string address, int port);
    // Stops and waits for a worker still running.
    ~TIdConnectThread();
    TIdConnectThread(const TIdConnectThread &) = delete;
    TIdConnectThread &operator=(const TIdConnectThread &) = delete;

    void Start();
    // Makes a connect still waiting give up; it then ends as if the socket had been closed.
    void Terminate();
    // Waits until the worker has ended.
    void WaitFor();
    bool Finished() const;
    // Waits at most milliseconds for the worker to finish, and returns at once when it has: a
    // caller that slept the whole slice would add that much to every quick connect.
    bool WaitFinished(int milliseconds);
    // The failure's message; empty after success or after Terminate. Read once Finished.
    const std::string &ErrorMessage() const { return errorMessage_; }

private:
    void Execute();

    os::TcpSocket &socket_;
    std::string address_;
    int port_;
    os::WakeUpSignal stop_;
    std::string errorMessage_;
    mutable std::mutex lock_;
    std::condition_variable finishedChanged_;
    bool finished_ = false;
    std::thread thread_;
};
