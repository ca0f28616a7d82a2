#pragma once
// libcurl's process-wide initialisation, done once before the first handle is made.

namespace net {

// True when libcurl is initialised (the first call initialises it; thread-safe).
bool InitCurl();

}  // namespace net
