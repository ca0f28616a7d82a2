#pragma once
// A region's web server for whole-job fault tests: the files of a folder (and texts put
// in place of some) on a free loopback port, one request per connection, with one path
// answered by a fault while the test wants it: an error status, a body cut short, or a
// body that stops half way and never goes on.

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/net/FaultPeer.h"

namespace testing_support {

class CFaultyWeb {
public:
    enum class Fault { None, Status500, Status404, CutBody, StallBody };

    explicit CFaultyWeb(std::string docroot);
    bool IsUp() const { return m_peer.IsUp(); }
    // "http://127.0.0.1:port"
    std::string Url() const;

    // Serves `bytes` at `path` ("/sv/Config.ini") instead of the folder's file.
    void Put(const std::string& path, std::string bytes);
    // The next `times` requests of `path` get `fault` (every one while `times` < 0);
    // Fault::None ends it.
    void SetFault(const std::string& path, Fault fault, int times = -1);
    // When each request of `path` came, in order.
    std::vector<std::chrono::steady_clock::time_point> Requests(const std::string& path) const;

private:
    void Serve(CPeerConnection& c);

    std::string m_strDocroot;
    mutable std::mutex m_mutex;  // guards the three below
    std::map<std::string, std::string> m_put;
    std::map<std::string, std::pair<Fault, int>> m_faults;
    std::map<std::string, std::vector<std::chrono::steady_clock::time_point>> m_requests;
    // Last: its connection threads use the members above until it is stopped.
    CFaultPeer m_peer;
};

}  // namespace testing_support
