// orvix-start-order-probe: links the engine as the launcher does, with the global
// update manager built at program load, and reports what that left behind.
//
//   orvix-start-order-probe                      prints the patch locations
//   orvix-start-order-probe job PORT [--no-shutdown]
//       starts a job against http://127.0.0.1:PORT, then ends the program while the
//       job waits for the server: through ShutDown, or (to show the manager's check)
//       without it
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "patch/Globals.h"
#include "patch/PatchLocations.h"
#include "patch/UpdateManager.h"
#include "platform/gui/ProgressWindow.h"
#include "platform/os/FileSystem.h"

namespace {

class CSilentProgress final : public gui::IProgressWindow {
public:
    void SetStatusText(const std::string&) override {}
    void SetPercent(int) override {}
    void Close() override {}
    gui::HWND Handle() const override { return nullptr; }
};

void Print(const std::string& key, const std::string& value) {
    std::printf("%s=%s\n", key.c_str(), value.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    Print("module", g_strModuleDir);
    Print("fix", g_strFixDir);
    Print("temp", g_strTempDir);
    Print("compress", g_strHttpCompressPath);
    std::fflush(stdout);
    if (argc < 3 || std::strcmp(argv[1], "job") != 0) return 0;

    static CSilentProgress progress;  // outlives the worker even when the check fails
    g_UpdateManager.SetLaunchServer("127.0.0.1", "player", "pw", "127.0.0.1", "7000",
                                    std::string("http://127.0.0.1:") + argv[2], {});
    g_UpdateManager.StartUpdate(false, &progress);
    ::sleep(2);  // the job's first request is under way by now
    if (argc > 3 && std::strcmp(argv[3], "--no-shutdown") == 0) return 0;
    g_UpdateManager.ShutDown();
    std::printf("ended\n");
    return 0;
}
