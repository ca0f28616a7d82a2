#pragma once
// A scripted FTP server for the fault peer: just enough of the protocol for one file
// (login, passive mode, size, listing, retrieval), with the fault to show.

#include <cstdint>
#include <string>

#include "tests/net/FaultPeer.h"

namespace testing_support {

struct CFtpScript {
    enum class Fault {
        None,
        SilentGreeting,  // accepts the connection and never says a word
        RefuseLogin,     // 530 to every password
        DropData,        // sends `cutAt` bytes of the file, then drops the data connection
        StallData,       // sends `cutAt` bytes of the file, then nothing
        TrickleData,     // sends the file 10 bytes every 100 ms
        RefuseRetrieve,  // knows the file's size but will not open it
    };
    Fault fault = Fault::None;
    std::string fileName = "file.bin";  // served at the login folder
    std::string content;
    uint64_t announcedSize = UINT64_MAX;  // UINT64_MAX: the content's own size
    size_t cutAt = 0;
};

// Every command received is noted in the peer ("USER x", "PASS y", "RETR z", ...).
CFaultPeer::Script FtpScript(const CFtpScript& script);

}  // namespace testing_support
