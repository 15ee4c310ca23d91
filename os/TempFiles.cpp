#include "os/TempFiles.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <pthread.h>
#include <unistd.h>
#include <utility>

namespace os
{

const std::string &TempDirectory()
{
    static const std::string directory = [] {
        const char *env = std::getenv("TMPDIR");
        std::string dir = (env && *env) ? env : "/tmp";
        while (dir.size() > 1 && dir.back() == '/')
            dir.pop_back();
        return dir;
    }();
    return directory;
}

namespace
{

    constexpr int kFatalSignals[] = { SIGINT, SIGTERM, SIGHUP };

    // The partial files, in storage that exists before any signal can come, so that the handler
    // neither allocates nor follows a pointer that may be changing. A slot's state says who may
    // touch its path: only the thread that claimed it while filling, only the handler once it has
    // claimed a registered slot for removal. The handler may run on any thread, also while the
    // writer's thread registers or releases a slot; the state changes are atomic, so it either
    // sees a whole path or none, and a slot it is removing is never handed out again.
    enum SlotState : int { kFree, kFilling, kRegistered, kRemoving };
    struct Slot {
        std::atomic<int> state { kFree };
        char path[PATH_MAX];
    };
    static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free atomics");

    // The reader writes one attachment at a time; the rest is room to spare.
    Slot slots[8];

    int ClaimSlot(const std::string &path)
    {
        if (path.size() >= PATH_MAX)
            return -1;
        for (int i = 0; i < static_cast<int>(std::size(slots)); ++i) {
            int expected = kFree;
            if (slots[i].state.compare_exchange_strong(expected, kFilling)) {
                std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
                slots[i].state.store(kRegistered);
                return i;
            }
        }
        return -1;
    }

    // A slot the handler has taken stays taken: the program is ending.
    void ReleaseSlot(int slot)
    {
        int expected = kRegistered;
        slots[slot].state.compare_exchange_strong(expected, kFree);
    }

    // Only async-signal-safe calls: unlink, sigaction, raise.
    extern "C" void RemovePartialFilesAndReraise(int signalNumber)
    {
        for (Slot &slot : slots) {
            int expected = kRegistered;
            if (slot.state.compare_exchange_strong(expected, kRemoving))
                ::unlink(slot.path);
        }
        struct sigaction defaultAction {
        };
        defaultAction.sa_handler = SIG_DFL;
        sigemptyset(&defaultAction.sa_mask);
        ::sigaction(signalNumber, &defaultAction, nullptr);
        // Pending until the handler returns, then it ends the program as it would have at first.
        ::raise(signalNumber);
    }

    sigset_t FatalSignalSet()
    {
        sigset_t set;
        sigemptyset(&set);
        for (int signalNumber : kFatalSignals)
            sigaddset(&set, signalNumber);
        return set;
    }

    // Holds the fatal signals back from the calling thread for its lifetime: a file made and
    // registered under it is either not there yet or registered when a signal's handler runs here.
    class FatalSignalsHeld
    {
    public:
        FatalSignalsHeld()
        {
            sigset_t fatal = FatalSignalSet();
            ::pthread_sigmask(SIG_BLOCK, &fatal, &previous_);
        }
        ~FatalSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
        FatalSignalsHeld(const FatalSignalsHeld &) = delete;
        FatalSignalsHeld &operator=(const FatalSignalsHeld &) = delete;

    private:
        sigset_t previous_ {};
    };

    std::atomic<TempFileCreatedHook> tempFileCreatedHook { nullptr };

} // namespace

PartialFile::PartialFile(std::string path)
    : path_(std::move(path))
    , slot_(ClaimSlot(path_))
{
}

PartialFile::~PartialFile() { Remove(); }

PartialFile::PartialFile(PartialFile &&other) noexcept
    : path_(std::exchange(other.path_, {}))
    , slot_(std::exchange(other.slot_, -1))
{
}

PartialFile &PartialFile::operator=(PartialFile &&other) noexcept
{
    if (this != &other) {
        Remove();
        path_ = std::exchange(other.path_, {});
        slot_ = std::exchange(other.slot_, -1);
    }
    return *this;
}

void PartialFile::Keep()
{
    Forget();
    path_.clear();
}

void PartialFile::Forget()
{
    if (slot_ >= 0)
        ReleaseSlot(std::exchange(slot_, -1));
}

// Removed before it is forgotten: a signal in between finds the name gone, which does no harm,
// while the other order could leave the file.
void PartialFile::Remove()
{
    if (!path_.empty())
        ::unlink(path_.c_str());
    Forget();
    path_.clear();
}

void RemovePartialFilesOnFatalSignals()
{
    struct sigaction action {
    };
    action.sa_handler = RemovePartialFilesAndReraise;
    // One handler at a time: a second fatal signal waits until the first has ended the program.
    action.sa_mask = FatalSignalSet();
    for (int signalNumber : kFatalSignals) {
        struct sigaction current {
        };
        if (::sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signalNumber, &action, nullptr);
    }
}

std::optional<TempFile> CreateTempFile(const std::string &prefix, std::string &error)
{
    std::string name = TempDirectory() + "/" + prefix + "XXXXXX";
    TempFile result;
    {
        FatalSignalsHeld held;
        // mkstemp creates the file with mode 0600 and O_EXCL, so no other user can reach it first;
        // the descriptor it returns is the only way the file is ever written.
        int fd = ::mkstemp(name.data());
        if (fd < 0) {
            error = std::strerror(errno);
            return std::nullopt;
        }
        result.Partial = PartialFile(name);
        result.File = ::fdopen(fd, "w+b");
        if (!result.File) {
            error = std::strerror(errno);
            ::close(fd);
            return std::nullopt;
        }
    }
    if (TempFileCreatedHook hook = tempFileCreatedHook.load())
        hook(result.Partial.Path());
    return result;
}

void SetTempFileCreatedHook(TempFileCreatedHook hook) { tempFileCreatedHook = hook; }

std::optional<std::string> CreatePrivateTempFolder(const std::string &prefix, std::string &error)
{
    std::string pattern = TempDirectory() + "/" + prefix + "XXXXXX";
    // mkdtemp makes the folder with mode 0700, under a name nobody else can have taken.
    if (!mkdtemp(pattern.data())) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    return pattern;
}

bool RemoveFolderTree(const std::string &path)
{
    std::error_code failed;
    std::filesystem::remove_all(path, failed);
    return !failed;
}

} // namespace os
