#pragma once
// One line of an FTP folder listing (the LIST answer), in the two layouts that FTP
// servers use: the Unix "ls -l" layout and the DOS layout.

#include <cstdint>
#include <string>
#include <string_view>

namespace net {

struct CFtpListEntry {
    std::string m_strName;  // as the server spells it
    uint64_t m_nSize = 0;
    bool m_bFolder = false;
};

// Longest listing line that is parsed; longer lines are skipped.
inline constexpr size_t kMaxListLine = 4096;

// Parses one line (without or with its CR LF). False for lines that name no entry
// ("total 12", blank lines, ".", "..", damaged or unknown layouts).
bool ParseFtpListLine(std::string_view line, CFtpListEntry& entry);

}  // namespace net
