#pragma once
// The single-instance channel: how a second launcher finds the running one and asks
// it to come to the front.
//
// The running launcher listens on a per-user Unix-domain socket named after its title,
// in $XDG_RUNTIME_DIR (or the private folder /tmp/orvix-UID, taken only when it is a real
// folder of this user with mode 0700). A second launcher connects, sends the activate
// request and waits until the first has handled it and answered; an answer other than
// the expected one means no launcher. A lock file held by the listener tells a live
// socket from one left behind by a crashed launcher, which the next listener replaces.
// Both sides check that the other end runs as the same user, and say nothing otherwise.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/os/ScopedFd.h"

namespace os {

// One second launcher's connection, read without blocking as its bytes arrive, with one
// deadline for the whole request: a slow or silent peer never holds up the listener.
class CActivationRequest {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kReadTime{1000};

    enum class State { Reading, Complete, Refused };

    explicit CActivationRequest(CScopedFd fd);

    int Fd() const { return m_fd.Get(); }
    Clock::time_point Deadline() const { return m_deadline; }
    // Takes what has arrived. Complete once the whole request line is in; Refused for
    // anything else, or when the peer has gone or the deadline has passed.
    State Read();
    // The asking launcher's start-up id ("" without one), once Complete.
    const std::string& Token() const { return m_token; }
    // Tells the asking launcher that its request was handled.
    bool Answer();

private:
    CScopedFd m_fd;
    Clock::time_point m_deadline;
    std::string m_line;
    std::string m_token;
};

class CInstanceChannel {
public:
    // `folder` empty: the per-user default folder.
    explicit CInstanceChannel(std::string name, std::string folder = {});
    ~CInstanceChannel();
    CInstanceChannel(const CInstanceChannel&) = delete;
    CInstanceChannel& operator=(const CInstanceChannel&) = delete;

    enum class ListenResult {
        Listening,
        Taken,        // a live launcher of this user holds the name
        Unavailable,  // no channel can be had here; `why` says what stands in the way
    };
    ListenResult Listen(std::string* why = nullptr);

    // The listening socket, for the UI loop to watch; -1 when not listening.
    int Fd() const { return m_listenFd.Get(); }

    // Takes one waiting connection without blocking; null when none waits, or when it
    // comes from another user (closed unanswered, unread).
    std::unique_ptr<CActivationRequest> Accept();

    // For a caller without a loop: waits up to `timeoutMs` for one connection, reads its
    // request within the request's deadline, calls `onActivate` with its token and
    // answers after it has returned. False when nothing valid arrived.
    bool ServeOne(const std::function<void(const std::string& token)>& onActivate, int timeoutMs);

    // Asks a running listener to activate itself and waits for its answer. True when a
    // listener of this user answered as expected within `timeoutMs`. `token` (the asking
    // launcher's start-up id, so that the window manager lets the first one come
    // forward) is printable ASCII without spaces, at most kMaxToken bytes; anything else
    // is not sent.
    static bool FindAndActivate(const std::string& name, const std::string& folder = {},
                                int timeoutMs = 10000, const std::string& token = {});
    static constexpr size_t kMaxToken = 200;

    // The per-user default folder, ending in "/", made when it is the fallback under
    // /tmp and missing; "" with the reason in `why` when it cannot be trusted.
    static std::string DefaultFolder(std::string* why = nullptr);

private:
    std::string m_name;
    std::string m_folder;  // as given; resolved by Listen
    std::string m_socketPath;
    CScopedFd m_lockFd;    // held while listening; closing it releases the name
    CScopedFd m_listenFd;  // declared last: closed before the lock is released
};

}  // namespace os
