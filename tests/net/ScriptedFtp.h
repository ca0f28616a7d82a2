#pragma once
// A scripted FTP server for the fault peer: just enough of the protocol for one file
// (login, passive mode, size, listing, retrieval), with the fault to show.

#include <atomic>
#include <cstdint>
#include <memory>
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
    // A folder served whole instead of one file: every file below it by its path from
    // the login folder, with the fault on the file at the path `fileName` alone (its
    // bytes read from the folder, `content` unused).
    std::string root;
    // How many more times the fault strikes (at the password, the size or the
    // retrieval it concerns); null: every time. The test may lower it while the peer
    // runs, 0 ending the fault.
    std::shared_ptr<std::atomic<int>> faultsLeft;
    // Logins after this many (over all connections) are refused while the fault
    // strikes; -1: every login is taken.
    int acceptedLogins = -1;
    std::shared_ptr<std::atomic<int>> logins = std::make_shared<std::atomic<int>>(0);
};

// Every command received is noted in the peer ("USER x", "PASS y", "RETR z", ...).
CFaultPeer::Script FtpScript(const CFtpScript& script);

}  // namespace testing_support
