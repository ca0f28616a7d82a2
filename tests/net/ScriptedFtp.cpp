#include "tests/net/ScriptedFtp.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace testing_support {

namespace {

std::string Argument(const std::string& line) {
    const size_t space = line.find(' ');
    return space == std::string::npos ? "" : line.substr(space + 1);
}

bool NamesFile(const std::string& arg, const std::string& name) {
    return arg == name || arg == "/" + name;
}

void Session(CPeerConnection& c, const CFtpScript& s) {
    using Fault = CFtpScript::Fault;
    if (s.fault == Fault::SilentGreeting) {
        c.Stall();
        return;
    }
    const uint64_t size = s.announcedSize == UINT64_MAX ? s.content.size() : s.announcedSize;
    int dataListener = -1;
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
        if (verb == "USER") {
            c.Send("331 password please\r\n");
        } else if (verb == "PASS") {
            if (s.fault == Fault::RefuseLogin) {
                c.Send("530 Login incorrect.\r\n");
            } else {
                c.Send("230 logged in\r\n");
            }
        } else if (verb == "PWD") {
            c.Send("257 \"/\" is the current folder\r\n");
        } else if (verb == "TYPE") {
            c.Send("200 type set\r\n");
        } else if (verb == "SIZE") {
            if (NamesFile(arg, s.fileName))
                c.Send("213 " + std::to_string(size) + "\r\n");
            else
                c.Send("550 no such file\r\n");
        } else if (verb == "PASV") {
            closeListener();
            int port = 0;
            dataListener = c.Peer().ListenData(port);
            c.Send("227 Entering Passive Mode (127,0,0,1," + std::to_string(port / 256) + "," +
                   std::to_string(port % 256) + ")\r\n");
        } else if (verb == "EPSV") {
            closeListener();
            int port = 0;
            dataListener = c.Peer().ListenData(port);
            c.Send("229 Entering Extended Passive Mode (|||" + std::to_string(port) + "|)\r\n");
        } else if (verb == "RETR" || verb == "LIST") {
            const bool isFile = verb == "RETR" && NamesFile(arg, s.fileName);
            if ((verb == "RETR" && !isFile) || s.fault == Fault::RefuseRetrieve) {
                c.Send("550 cannot open\r\n");
                closeListener();
                continue;
            }
            const int data = c.Peer().AcceptData(dataListener);
            closeListener();
            if (data < 0) return;
            CPeerConnection dc(data, c.Peer());
            c.Send("150 here it comes\r\n");
            if (verb == "LIST") {
                dc.Send("-rw-r--r-- 1 owner group " + std::to_string(size) + " Jan 01 12:00 " +
                        s.fileName + "\r\n");
            } else if (s.fault == Fault::TrickleData) {
                for (size_t at = 0; at < s.content.size() && !c.Peer().Stopping(); at += 10) {
                    if (!dc.Send(s.content.substr(at, 10))) break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            } else if (s.fault == Fault::DropData || s.fault == Fault::StallData) {
                dc.Send(s.content.substr(0, s.cutAt));
                if (s.fault == Fault::StallData) {
                    dc.Stall();
                    ::close(data);
                    return;
                }
            } else {
                dc.Send(s.content);
            }
            ::shutdown(data, SHUT_RDWR);
            ::close(data);
            c.Send(s.fault == Fault::DropData ? "426 connection closed; transfer aborted\r\n"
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
    return [script](CPeerConnection& c) { Session(c, script); };
}

}  // namespace testing_support
