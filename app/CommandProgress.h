// What a long command shows of its progress: the window's progress bar, hidden while the command is
// short and when none runs, showing what the command does and how far it is once it has run for
// half a second.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class TProgressBar;

class TCommandProgress
{
public:
    enum TUnit { puItems, puBytes };

    explicit TCommandProgress(TProgressBar &bar);

    // A command that ends within this time never shows the bar: it would only flicker.
    static constexpr std::int64_t ShowAfter = 500;
    // The bar is brought up to date, and painted, at most this often: on the console each update is
    // a line.
    static constexpr std::int64_t UpdateEvery = 100;
    // Milliseconds of a monotonic clock; tests set their own.
    std::function<std::int64_t()> Clock;

    // From Begin to End a command runs, doing what (code-page text) and counting in unit.
    void Begin(std::string what, TUnit unit);
    void End();
    // How many there are to do; negative when that is not known.
    void SetTotal(std::int64_t total);
    void SetDone(std::int64_t done);
    // The connection's read progress: count is the running total of the present read bracket, and
    // WorkEnded closes that bracket. A command counting bytes adds the brackets up.
    void Work(std::int64_t count);
    void WorkEnded(std::int64_t count);
    // Called while the command waits: shows the bar once the command has run long enough, even when
    // nothing has moved.
    void Tick();

    // Begin on creation, End on destruction, whatever ends the command.
    class Scope
    {
    public:
        Scope(TCommandProgress &progress, std::string what, TUnit unit);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        TCommandProgress &progress_;
    };

private:
    void Update(bool force);

    TProgressBar &bar_;
    bool running_ = false;
    std::string what_;
    TUnit unit_ = puItems;
    std::int64_t start_ = 0;
    std::int64_t lastUpdate_ = 0;
    std::int64_t total_ = -1;
    std::int64_t done_ = 0;
    std::int64_t bytesBefore_ = 0; // bytes of the read brackets that ended
};
