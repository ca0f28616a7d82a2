// A full repaint of the launcher's main window at 795 x 530, drawn by the real skin
// library through the kernel's paint path (the window, its picture buttons and the
// back buffer), beside the kernel's bare repaint of a window of the same size that
// only fills its client area: how much the skin and the window's own paint cost on
// top of the kernel's round.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "app/LauncherDlg.h"
#include "patch/UpdateManager.h"
#include "platform/gui/Dc.h"
#include "platform/gui/Kernel.h"
#include "platform/gui/PaintDC.h"
#include "platform/gui/headless/HeadlessBackend.h"
#include "tests/support/TempDir.h"
#include "ui/ProgressDlg.h"
#include "ui/RecordingWebViews.h"
#include "ui/SkinGlobals.h"
#include "ui/SkinHost.h"
#include "ui/SkinLibrary.h"

namespace fs = std::filesystem;

namespace {

std::string EightRegions() {
    std::string text = "[common]\nNOTICE=\nRegionNum=8\nSERVERID=3\n";
    for (int i = 1; i <= 8; ++i)
        text += "[Region" + std::to_string(i) + "]\nName=Region " + std::to_string(i) + "\nServerIP=10.0.0." +
                std::to_string(i) + "\nServerPort=7000\n";
    return text;
}

// Fills its client area and nothing else.
class CPlainWindow : public gui::CWnd {
protected:
    void OnPaint() override {
        gui::CPaintDC dc(this);
        dc.FillSolidRect(GetClientRect(), gui::RGB(20, 40, 80));
    }
};

void Repaint(benchmark::State& state, gui::CHeadlessBackend& backend, gui::CWnd& wnd) {
    for (auto _ : state) {
        wnd.Invalidate(true);
        backend.PumpAll();
    }
}

void BM_MainWindowRepaint(benchmark::State& state) {
    ui::CSkinHost host;
    ui::CSkinLibrary skin;
    std::string error;
    if (!skin.Load(ORVIX_SKIN_DIR, &host, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    g_pBrush = skin.Brush();
    testing_support::CTempDir dir;
    const fs::path previous = fs::current_path();
    fs::current_path(dir.Path());
    testing_support::WriteText(dir / "Config.ini", EightRegions());
    {
        gui::CHeadlessBackend backend({1024, 768});
        gui::CKernel kernel(backend);
        CRecordingWebViews views;
        CUpdateManager manager;
        CProgressDlg progress;
        CLauncherDlg::Services s;
        s.manager = &manager;
        s.progress = &progress;
        s.refreshServerList = [] { return 1; };
        CLauncherDlg dlg(s);
        if (!dlg.Create() || dlg.GetWindowRect().Width() != 795) state.SkipWithError("the main window did not open");
        backend.PumpAll();
        Repaint(state, backend, dlg);
        dlg.DestroyWindow();
    }
    fs::current_path(previous);
    g_pBrush = nullptr;
    g_nShownSkinDialogs = 0;
}
BENCHMARK(BM_MainWindowRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KernelBareRepaint(benchmark::State& state) {
    gui::CHeadlessBackend backend({1024, 768});
    gui::CKernel kernel(backend);
    CPlainWindow wnd;
    wnd.CreateEx(0, "plain", gui::WS_POPUP | gui::WS_CAPTION | gui::WS_THICKFRAME, gui::MakeRect(0, 0, 795, 530), nullptr);
    wnd.ShowWindow(gui::SW_SHOW);
    backend.PumpAll();
    Repaint(state, backend, wnd);
}
BENCHMARK(BM_KernelBareRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
