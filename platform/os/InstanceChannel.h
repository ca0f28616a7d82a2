#pragma once
// The single-instance channel: how a second launcher finds the running one and asks
// it to come to the front.
//
// The running launcher listens on a per-user Unix-domain socket named after its title,
// in $XDG_RUNTIME_DIR (or a private folder under /tmp). A second launcher connects,
// sends the activate request and waits until the first has handled it and answered;
// an answer other than the expected one means no launcher. A lock file held by the
// listener tells a live socket from one left behind by a crashed launcher, which the
// next listener replaces.

#include <functional>
#include <string>

#include "platform/os/ScopedFd.h"

namespace os {

class CInstanceChannel {
public:
    // `folder` empty: the per-user default folder.
    explicit CInstanceChannel(std::string name, std::string folder = {});
    ~CInstanceChannel();
    CInstanceChannel(const CInstanceChannel&) = delete;
    CInstanceChannel& operator=(const CInstanceChannel&) = delete;

    // Starts listening. False when a live listener already owns the name, or on error.
    bool Listen();

    // The listening socket, for the UI loop to watch; -1 when not listening.
    int Fd() const { return m_listenFd.Get(); }

    // Waits up to `timeoutMs` for one request, calls `onActivate` with the request's
    // token for it and answers after it has returned. False when nothing valid arrived.
    bool ServeOne(const std::function<void(const std::string& token)>& onActivate, int timeoutMs);

    // Asks a running listener to activate itself and waits for its answer. True when a
    // listener answered as expected within `timeoutMs`. `token` (the asking launcher's
    // start-up id, so that the window manager lets the first one come forward) is
    // printable ASCII without spaces, at most kMaxToken bytes; anything else is not sent.
    static bool FindAndActivate(const std::string& name, const std::string& folder = {},
                                int timeoutMs = 10000, const std::string& token = {});
    static constexpr size_t kMaxToken = 200;

    static std::string DefaultFolder();

private:
    std::string m_name;
    std::string m_folder;
    CScopedFd m_lockFd;    // held while listening; closing it releases the name
    CScopedFd m_listenFd;  // declared last: closed before the lock is released
};

}  // namespace os
