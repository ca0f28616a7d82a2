/*
 * Drives the X server by running xdotool in a shell and parsing the text it prints. Every query
 * and click goes through Output; the window search is polled until a window appears, and a click
 * first asks for the window's position.
 */
#include "tests/app/XdoTool.h"

#include <cstdio>
#include <sstream>

#include "tests/support/WaitUntil.h"

namespace xdo {

// Blocks until the command ends. Error text is discarded and the exit code ignored, so a failed
// command looks like one that printed nothing.
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
        ::pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

std::vector<std::string> Windows(const std::string& name) {
    // The name becomes part of a regular expression inside single quotes; the anchors make the
    // match exact.
    std::istringstream ids(Output("xdotool search --onlyvisible --name '^" + name + "$'"));
    std::vector<std::string> found;
    for (std::string id; ids >> id;) found.push_back(id);
    return found;
}

std::string WaitForWindow(const std::string& name, std::chrono::milliseconds timeout) {
    std::string id;
    testing_support::WaitUntil(
        [&] {
            const auto found = Windows(name);
            if (!found.empty()) id = found.front();
            return !id.empty();
        },
        timeout, "the window " + name);
    return id;
}

void Position(const std::string& window, int& x, int& y) {
    const std::string at = Output("xdotool getwindowgeometry --shell " + window);
    // A window that has gone leaves both at 0.
    x = y = 0;
    if (at.find("X=") != std::string::npos) std::sscanf(at.c_str() + at.find("X="), "X=%d", &x);
    if (at.find("Y=") != std::string::npos) std::sscanf(at.c_str() + at.find("Y="), "Y=%d", &y);
}

void ClickStart(const std::string& main) {
    // The click lands in the button's middle: 572 + 150 / 2 = 647 and 289 + 46 / 2 = 312. For a
    // window at (100, 50) that is (751, 390) on the screen.
    int x = 0, y = 0;
    Position(main, x, y);
    // From elsewhere first: a move to where the pointer already is never completes. The
    // offsets are the window manager's frame around the client area.
    Output("xdotool mousemove 0 0 mousemove --sync " + std::to_string(x + 4 + 647) + " " +
           std::to_string(y + 28 + 312) + " click 1");
}

}  // namespace xdo
