#pragma once
// Whether a host name or address text resolves; success is all the launcher uses.

#include <string>

namespace os {

bool ResolveHost(const std::string& host);

}  // namespace os
