/*
 * Reports whether getaddrinfo can resolve a name or address, blocking meanwhile; the result list
 * is freed unread and no connection is made.
 */
#include "platform/os/HostLookup.h"

#include <netdb.h>
#include <sys/socket.h>

namespace os {

bool ResolveHost(const std::string& host) {
    if (host.empty()) return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0) return false;
    freeaddrinfo(result);
    return true;
}

}  // namespace os
