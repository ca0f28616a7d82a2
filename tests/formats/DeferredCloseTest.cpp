#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <vector>

#include "formats/DeferredClose.h"

namespace {

// The read ends of pipes whose write ends were handed over: a read end sees the end of
// its stream once its write end is closed.
struct CPipes {
    std::vector<int> readEnds;
    ~CPipes() {
        for (int fd : readEnds) close(fd);
    }
    os::CScopedFd Make() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return os::CScopedFd();
        readEnds.push_back(fds[0]);
        return os::CScopedFd(fds[1]);
    }
    // Whether every write end is closed, waiting at most `ms` for each.
    bool AllClosed(int ms) const {
        for (int fd : readEnds) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, ms) != 1) return false;
            char c;
            if (read(fd, &c, 1) != 0) return false;
        }
        return true;
    }
};

TEST(DeferredCloseTest, FlushReturnsOnceEveryDescriptorIsClosed) {
    CPipes pipes;
    CDeferredClose closer(2);  // fewer than added: Add waits for room
    for (int i = 0; i < 10; ++i) closer.Add(pipes.Make(), 100);
    EXPECT_LE(closer.HeldBytes(), 200u);
    closer.Flush();
    EXPECT_EQ(closer.HeldBytes(), 0u);
    EXPECT_TRUE(pipes.AllClosed(0));
    closer.Add(os::CScopedFd(), 5);  // nothing to hold
    EXPECT_EQ(closer.HeldBytes(), 0u);
}

TEST(DeferredCloseTest, WhatIsHeldWhenItGoesIsClosedAllTheSame) {
    CPipes pipes;
    {
        CDeferredClose closer(64);
        for (int i = 0; i < 20; ++i) closer.Add(pipes.Make(), 1);
    }
    EXPECT_TRUE(pipes.AllClosed(10000));
}

}  // namespace
