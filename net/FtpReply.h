#pragma once
// One line of an FTP server's reply on the control connection: "150 Opening ...",
// "230-Welcome" (the first line of a multi-line reply) or a continuation line.

#include <string_view>

namespace net {

struct CFtpReplyLine {
    int m_nCode = 0;       // 100 to 599
    bool m_bLast = false;  // "NNN text": the line that ends the reply
};

// False for lines that do not begin with a reply code (continuation lines, headers
// that the client library adds, damaged input).
bool ParseFtpReplyLine(std::string_view line, CFtpReplyLine& reply);

// A preliminary reply (1xx) to a retrieval: the server has opened the file.
inline bool IsPreliminary(const CFtpReplyLine& reply) {
    return reply.m_nCode / 100 == 1;
}

}  // namespace net
