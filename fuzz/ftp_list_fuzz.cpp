// A folder listing as the server sends it: split into lines, each parsed as an entry.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "net/FtpListing.h"
#include "platform/os/NoCase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        const std::string_view line = text.substr(0, nl);
        net::CFtpListEntry entry;
        if (net::ParseFtpListLine(line, entry)) {
            // A parsed name is never empty and always lies within its line.
            if (entry.m_strName.empty() || entry.m_strName.size() > line.size()) __builtin_trap();
            (void)os::EqualNoCase(entry.m_strName, line);
        }
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return 0;
}
