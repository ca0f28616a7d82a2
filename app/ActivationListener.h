#pragma once
// Answers second launchers on the UI loop (GLib's default main context) without ever
// waiting for one there: each connection is read as its bytes come, within its own
// deadline, so a slow or silent peer holds up neither the window nor the next request.
// Until `ready` says the main window can answer, connections wait in the socket.

#include <glib.h>

#include <functional>
#include <list>
#include <memory>
#include <string>

#include "platform/os/InstanceChannel.h"

class CActivationListener {
public:
    CActivationListener(os::CInstanceChannel& channel, std::function<bool()> ready,
                        std::function<void(const std::string& token)> activate);
    ~CActivationListener();
    CActivationListener(const CActivationListener&) = delete;
    CActivationListener& operator=(const CActivationListener&) = delete;

private:
    struct CPending {
        CActivationListener* m_owner;
        std::unique_ptr<os::CActivationRequest> m_request;
        guint m_readSource = 0;
        guint m_deadlineSource = 0;
    };

    void Watch();
    void Finish(CPending* pending);
    static gboolean OnConnection(gint, GIOCondition, gpointer data);
    static gboolean OnRetry(gpointer data);
    static gboolean OnRequestData(gint, GIOCondition, gpointer data);
    static gboolean OnDeadline(gpointer data);

    os::CInstanceChannel& m_channel;
    std::function<bool()> m_ready;
    std::function<void(const std::string&)> m_activate;
    guint m_source = 0;
    std::list<CPending> m_pending;  // stable addresses: the sources point at them
};
