#pragma once
// Time limits of one transfer. A server that accepts nothing, or stops sending, ends
// the transfer as an error after these times instead of blocking the launcher.

#include <cstdint>

namespace net {

struct CTransferLimits {
    // No connection (with its login, for FTP) within this time.
    long m_nConnectTimeoutMs = 60000;
    // No byte received, or no answer to a command, for this many seconds.
    long m_nStallSeconds = 60;
};

}  // namespace net
