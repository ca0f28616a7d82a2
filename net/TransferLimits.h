#pragma once
// Time limits of one transfer. A server that accepts nothing, or stops sending, ends
// the transfer as an error after these times instead of blocking the launcher.

#include <cstdint>

namespace net {

struct CTransferLimits {
    // No connection (with its login, for FTP) within this time.
    long m_nConnectTimeoutMs = 60000;
    // Less than m_nMinBytesPerSecond received on average, or no answer to a command,
    // for this many seconds. The floor is one no real link stays under for a whole
    // minute; a server that trickles below it would hold a job for days.
    long m_nStallSeconds = 60;
    long m_nMinBytesPerSecond = 1024;
};

}  // namespace net
