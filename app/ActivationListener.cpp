#include "app/ActivationListener.h"

#include <glib-unix.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

// How often the listener looks again while the main window is not yet ready to answer.
constexpr guint kNotReadyRetryMs = 100;

}  // namespace

CActivationListener::CActivationListener(os::CInstanceChannel& channel, std::function<bool()> ready,
                                         std::function<void(const std::string& token)> activate)
    : m_channel(channel), m_ready(std::move(ready)), m_activate(std::move(activate)) {
    Watch();
}

CActivationListener::~CActivationListener() {
    if (m_source) g_source_remove(m_source);
    while (!m_pending.empty()) Finish(&m_pending.front());
}

void CActivationListener::Watch() {
    if (m_channel.Fd() >= 0) m_source = g_unix_fd_add(m_channel.Fd(), G_IO_IN, OnConnection, this);
}

void CActivationListener::Finish(CPending* pending) {
    if (pending->m_readSource) g_source_remove(pending->m_readSource);
    if (pending->m_deadlineSource) g_source_remove(pending->m_deadlineSource);
    m_pending.remove_if([pending](const CPending& p) { return &p == pending; });
}

gboolean CActivationListener::OnConnection(gint, GIOCondition, gpointer data) {
    auto* self = static_cast<CActivationListener*>(data);
    if (!self->m_ready()) {
        self->m_source = g_timeout_add(kNotReadyRetryMs, OnRetry, self);
        return G_SOURCE_REMOVE;
    }
    // One connection at a time; the socket stays readable while more wait.
    std::unique_ptr<os::CActivationRequest> request = self->m_channel.Accept();
    if (!request) return G_SOURCE_CONTINUE;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        request->Deadline() - os::CActivationRequest::Clock::now());
    CPending& pending = self->m_pending.emplace_back(CPending{self, std::move(request)});
    pending.m_readSource = g_unix_fd_add(pending.m_request->Fd(),
                                         static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                         OnRequestData, &pending);
    pending.m_deadlineSource = g_timeout_add(
        static_cast<guint>(std::max<long long>(left.count(), 0)) + 1, OnDeadline, &pending);
    return G_SOURCE_CONTINUE;
}

gboolean CActivationListener::OnRetry(gpointer data) {
    auto* self = static_cast<CActivationListener*>(data);
    self->m_source = 0;
    self->Watch();
    return G_SOURCE_REMOVE;
}

gboolean CActivationListener::OnRequestData(gint, GIOCondition, gpointer data) {
    auto* pending = static_cast<CPending*>(data);
    const os::CActivationRequest::State state = pending->m_request->Read();
    if (state == os::CActivationRequest::State::Reading) return G_SOURCE_CONTINUE;
    pending->m_readSource = 0;  // this source ends with the return below
    if (state == os::CActivationRequest::State::Complete) {
        // The handler may pump the loop: nothing of this request may fire meanwhile.
        g_source_remove(pending->m_deadlineSource);
        pending->m_deadlineSource = 0;
        pending->m_owner->m_activate(pending->m_request->Token());
        pending->m_request->Answer();
    }
    pending->m_owner->Finish(pending);
    return G_SOURCE_REMOVE;
}

gboolean CActivationListener::OnDeadline(gpointer data) {
    auto* pending = static_cast<CPending*>(data);
    pending->m_deadlineSource = 0;
    pending->m_owner->Finish(pending);  // closed unanswered: the asker gives up
    return G_SOURCE_REMOVE;
}
