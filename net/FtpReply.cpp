/*
 * Judges a line by its first four characters alone and fills `reply` only after every check has
 * passed.
 */
#include "net/FtpReply.h"

namespace net {

bool ParseFtpReplyLine(std::string_view line, CFtpReplyLine& reply) {
    if (line.size() < 3) return false;
    for (size_t i = 0; i < 3; ++i)
        if (line[i] < '0' || line[i] > '9') return false;
    if (line[0] < '1' || line[0] > '5') return false;
    bool last;
    // A bare code counts as final, with or without its line end.
    if (line.size() == 3 || line[3] == ' ' || line[3] == '\r' || line[3] == '\n')
        last = true;
    else if (line[3] == '-')
        last = false;
    else
        return false;
    reply.m_nCode = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
    reply.m_bLast = last;
    return true;
}

}  // namespace net
