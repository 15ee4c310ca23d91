// Keeping the password out of core dumps and freed memory.
#include "os/SecretMemory.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// In a child process, because the change is for good. The child first allows core files as far as
// the hard limit lets it, so that the limit it ends with is the call's doing.
TEST(SecretMemory, DisableCoreDumpsLowersTheLimitAndMarksTheProcess)
{
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limit {};
        ::getrlimit(RLIMIT_CORE, &limit);
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_CORE, &limit);
        const bool done = os::DisableCoreDumps();
        ::getrlimit(RLIMIT_CORE, &limit);
        const int failures = (done ? 0 : 1) | (limit.rlim_cur == 0 ? 0 : 2) | (limit.rlim_max == 0 ? 0 : 4)
            | (::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0 ? 0 : 8);
        ::_exit(failures);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // 1: the call failed, 2 and 4: the soft and hard limits, 8: still dumpable.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(SecretMemory, WipeStringClearsTheWholeBufferAndKeepsIt)
{
    std::string secret(40, 's');
    secret.resize(10); // 30 bytes of the secret stay in the spare capacity
    const char *buffer = secret.data();
    const std::size_t capacity = secret.capacity();
    os::WipeString(secret);
    EXPECT_TRUE(secret.empty());
    EXPECT_EQ(secret.data(), buffer);
    EXPECT_EQ(secret.capacity(), capacity);
    EXPECT_EQ(std::string(buffer, capacity).find('s'), std::string::npos);
}

} // namespace
