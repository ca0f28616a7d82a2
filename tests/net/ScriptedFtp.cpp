/*
 * Plays the server side of an FTP control connection: FtpScript wraps a script in a callable, and
 * Session reads commands in a loop, notes each in the peer and answers with canned replies.
 * FindFile and ListFolder supply the bytes and sizes, either from the script's own content or from
 * a folder on disk. Strikes decides at each fault point whether the fault applies, using a counter
 * that copies of the script share. A transfer needs PASV or EPSV before it, because those open the
 * listener that RETR and LIST accept on and then close.
 */
#include "tests/net/ScriptedFtp.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/support/TempDir.h"

namespace testing_support {

namespace {

// Splits at the first space only, so "RETR a b.bin" gives "a b.bin"; a verb alone gives an empty
// argument.
std::string Argument(const std::string& line) {
    const size_t space = line.find(' ');
    return space == std::string::npos ? "" : line.substr(space + 1);
}

bool NamesFile(const std::string& arg, const std::string& name) {
    return arg == name || arg == "/" + name;
}

// Whether the fault strikes this time (and one strike fewer is left).
bool Strikes(const CFtpScript& s) {
    // Without a counter the fault has no limit.
    if (!s.faultsLeft) return true;
    // A failed exchange reloads `left`, so the loop retries with the current count and stops at 0.
    // When two connections race for a count of 1, one gets the strike and the other sees 0; the
    // count never goes negative.
    for (int left = *s.faultsLeft; left > 0;)
        if (s.faultsLeft->compare_exchange_weak(left, left - 1)) return true;
    return false;
}

struct CNamedFile {
    bool faulty = false;  // the file the fault is on
    std::string content;
};

// The file a command names: in folder mode any regular file below the root (by its
// path from the login folder), else the script's one file. False when there is none.
bool FindFile(const CFtpScript& s, const std::string& arg, CNamedFile& file) {
    namespace fs = std::filesystem;
    if (s.root.empty()) {
        if (!NamesFile(arg, s.fileName)) return false;
        file.faulty = true;
        file.content = s.content;
        return true;
    }
    // The root and this path are joined by plain concatenation, so `root` must end in a slash:
    // "/srv/" and "/patch/a" give "/srv/patch/a".
    const std::string path = arg.rfind('/', 0) == 0 ? arg.substr(1) : arg;
    // Compares whole path components: "patch/../x" is refused, while a name such as "a..b" passes.
    for (const auto& part : fs::path(path))
        if (part == "..") return false;
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(s.root + path, ec)) return false;
    file.faulty = NamesFile(arg, s.fileName);
    file.content = ReadText(s.root + path);
    return true;
}

// A listing line per regular file of a folder below the root (folder mode).
std::string ListFolder(const CFtpScript& s, const std::string& arg) {
    namespace fs = std::filesystem;
    std::string folder = arg.rfind('/', 0) == 0 ? arg.substr(1) : arg;
    std::string lines;
    std::error_code ec;
    // With the error code overload a folder that cannot be opened yields no entries, and the
    // client gets an empty listing instead of an exception ending the session.
    for (const auto& e : fs::directory_iterator(s.root + folder, ec)) {
        if (!e.is_regular_file()) continue;
        lines += "-rw-r--r-- 1 owner group " + std::to_string(e.file_size()) + " Jan 01 12:00 " +
                 e.path().filename().string() + "\r\n";
    }
    return lines;
}

void Session(CPeerConnection& c, const CFtpScript& s) {
    using Fault = CFtpScript::Fault;
    if (s.fault == Fault::SilentGreeting && Strikes(s)) {
        c.Stall();
        return;
    }
    int dataListener = -1;
    // Resetting to -1 makes repeated calls harmless, so each path can close the listener without
    // knowing whether another already did.
    auto closeListener = [&] {
        if (dataListener >= 0) ::close(dataListener);
        dataListener = -1;
    };
    c.Send("220 scripted peer\r\n");
    std::string line;
    while (c.ReadLine(line)) {
        c.Peer().Note(line);
        const std::string verb = line.substr(0, line.find(' '));
        const std::string arg = Argument(line);
        CNamedFile file;
        if (verb == "USER") {
            c.Send("331 password please\r\n");
        } else if (verb == "PASS") {
            // Each PASS is counted here when a limit is set. With acceptedLogins 2, the first two
            // see 0 and 1 and pass; the third sees 2 and is beyond the limit, whichever fault is
            // set.
            const bool beyond = s.acceptedLogins >= 0 && s.logins &&
                                s.logins->fetch_add(1) >= s.acceptedLogins;
            if ((s.fault == Fault::RefuseLogin || beyond) && Strikes(s)) {
                c.Send("530 Login incorrect.\r\n");
            } else {
                c.Send("230 logged in\r\n");
            }
        } else if (verb == "PWD") {
            c.Send("257 \"/\" is the current folder\r\n");
        } else if (verb == "TYPE") {
            c.Send("200 type set\r\n");
        } else if (verb == "SIZE") {
            if (FindFile(s, arg, file)) {
                // Strikes stands last so that a strike is spent only on a size that would be
                // falsified. Serving a single file, the false size is told every time and spends
                // none.
                const bool lies =
                    file.faulty && s.announcedSize != UINT64_MAX && (s.root.empty() || Strikes(s));
                c.Send("213 " + std::to_string(lies ? s.announcedSize : file.content.size()) +
                       "\r\n");
            } else {
                c.Send("550 no such file\r\n");
            }
        } else if (verb == "PASV") {
            closeListener();
            int port = 0;
            dataListener = c.Peer().ListenData(port);
            // The port travels as two bytes: 50000 is sent as 195,80, since 195 * 256 + 80 =
            // 50000.
            c.Send("227 Entering Passive Mode (127,0,0,1," + std::to_string(port / 256) + "," +
                   std::to_string(port % 256) + ")\r\n");
        } else if (verb == "EPSV") {
            closeListener();
            int port = 0;
            dataListener = c.Peer().ListenData(port);
            c.Send("229 Entering Extended Passive Mode (|||" + std::to_string(port) + "|)\r\n");
        } else if (verb == "RETR" || verb == "LIST") {
            const bool isFile = verb == "RETR" && FindFile(s, arg, file);
            // The refusal goes out before any data connection is accepted. When a single file is
            // served it hits LIST as well; in folder mode `faulty` stays false for LIST, so
            // listings go through.
            if ((verb == "RETR" && !isFile) || (s.fault == Fault::RefuseRetrieve &&
                                                (s.root.empty() || file.faulty) && Strikes(s))) {
                c.Send("550 cannot open\r\n");
                closeListener();
                continue;
            }
            const int data = c.Peer().AcceptData(dataListener);
            // One listener serves one transfer; the next needs a new PASV or EPSV.
            closeListener();
            if (data < 0) return;
            CPeerConnection dc(data, c.Peer());
            c.Send("150 here it comes\r\n");
            // The data faults concern the file's retrieval.
            Fault fault = Fault::None;
            if (verb == "RETR" && file.faulty &&
                (s.fault == Fault::TrickleData || s.fault == Fault::DropData ||
                 s.fault == Fault::StallData) &&
                Strikes(s))
                fault = s.fault;
            if (verb == "LIST") {
                const uint64_t size =
                    s.announcedSize == UINT64_MAX ? s.content.size() : s.announcedSize;
                dc.Send(s.root.empty() ? "-rw-r--r-- 1 owner group " + std::to_string(size) +
                                             " Jan 01 12:00 " + s.fileName + "\r\n"
                                       : ListFolder(s, arg));
            } else if (fault == Fault::TrickleData) {
                // 1000 bytes take about ten seconds, so the loop also watches for the peer
                // stopping and for a client that has gone.
                for (size_t at = 0; at < file.content.size() && !c.Peer().Stopping(); at += 10) {
                    if (!dc.Send(file.content.substr(at, 10))) break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            } else if (fault == Fault::DropData || fault == Fault::StallData) {
                // substr clamps the length, so a `cutAt` beyond the end sends the whole file.
                dc.Send(file.content.substr(0, s.cutAt));
                if (fault == Fault::StallData) {
                    dc.Stall();
                    ::close(data);
                    // The session ends here with no closing reply after the 150.
                    return;
                }
            } else {
                dc.Send(file.content);
            }
            ::shutdown(data, SHUT_RDWR);
            ::close(data);
            c.Send(fault == Fault::DropData ? "426 connection closed; transfer aborted\r\n"
                                            : "226 done\r\n");
        } else if (verb == "QUIT") {
            c.Send("221 bye\r\n");
            break;
        } else {
            c.Send("502 not implemented\r\n");
        }
    }
    closeListener();
}

}  // namespace

CFaultPeer::Script FtpScript(const CFtpScript& script) {
    // The script is captured by value, but its counters are shared pointers: the test and all
    // sessions see the same `faultsLeft` and `logins`.
    return [script](CPeerConnection& c) { Session(c, script); };
}

}  // namespace testing_support
