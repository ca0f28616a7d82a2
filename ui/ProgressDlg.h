#pragma once
// The progress dialog of the update job: a small frameless skinned window whose face
// (bar and status text) the skin draws. One instance lives as long as the launcher;
// the main window creates its window hidden, the first percentage shows it, and the job
// sets its status text from the worker thread and its percentage through posted
// WM_UPDATE_PROGRESS messages.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/gui/Bitmap.h"
#include "platform/gui/Dc.h"
#include "platform/gui/ProgressWindow.h"
#include "ui/SkinDialog.h"
#include "ui/TransferRate.h"

class CUpdateManager;

// Messages of the dialog besides WM_UPDATE_PROGRESS.
inline constexpr gui::UINT WM_PROGRESS_IGNORED = 0x4C8;  // answered 0, nothing else
inline constexpr gui::UINT WM_PROGRESS_STOP = 0x52C;     // stops the job
// What the progress messages after it count (SetScope): wParam the scope in its top two
// bits and the bytes before in the rest, lParam all bytes.
inline constexpr gui::UINT WM_PROGRESS_SCOPE = gui::WM_USER + 101;

class CProgressDlg : public CSkinDialog, public gui::IProgressWindow {
public:
    explicit CProgressDlg(gui::CWnd* parent = nullptr);
    ~CProgressDlg() override;

    // Makes the window (modeless, hidden) with `parent` as its owner.
    bool CreateWindowFor(gui::CWnd* parent);
    // The manager whose job Escape, Cancel and message 0x52C stop: the launcher's, set
    // by the application at start-up.
    void SetUpdateManager(CUpdateManager* manager) { m_pManager = manager; }

    // IProgressWindow. SetPercent runs on the UI thread; SetStatusText and Close on any.
    void SetPercent(int percent) override;
    void SetStatusText(const std::string& text) override;
    void Close() override;
    gui::HWND Handle() const override { return GetSafeHwnd(); }
    void SetScope(gui::ProgressScope scope, uint64_t before, uint64_t all) override;

    int Percent() const { return m_nPercent; }
    std::string StatusText() const;
    // The line of figures under the status text (UTF-8), empty when there is none.
    const std::string& DetailText() const { return m_strDetail; }
    // The clock of the speed and the time left; tests give their own.
    void SetClock(CTransferRate::Clock clock) { m_rate = CTransferRate(std::move(clock)); }

protected:
    gui::BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnPaint() override;
    void OnSize(gui::UINT type, int cx, int cy) override;
    void OnLButtonDown(gui::UINT flags, gui::POINT point) override;
    void OnNcCalcSize(gui::BOOL calcValidRects, gui::RECT* rect) override;
    gui::LRESULT OnMessage(gui::UINT msg, gui::WPARAM wParam, gui::LPARAM lParam) override;
    void OnDestroy() override;

private:
    gui::LRESULT OnProgress(uint32_t done, uint32_t total);
    void OnScope(gui::ProgressScope scope, uint64_t before, uint64_t all);
    void SetDetail(std::string detail);
    void StopJob();

    gui::CBitmap m_bmpBuffer;
    gui::CDC m_dcBuffer;
    int32_t m_nPrevPercent = 0;
    int32_t m_nPercent = 0;
    std::string m_strStatus;  // under m_statusLock: written by the worker, read by paint
    mutable std::mutex m_statusLock;
    CUpdateManager* m_pManager = nullptr;
    // The line of figures and what it counts: the UI thread's alone.
    std::string m_strDetail;
    gui::ProgressScope m_scope = gui::ProgressScope::None;
    uint64_t m_nBefore = 0;
    uint64_t m_nAll = 0;
    CTransferRate m_rate;
    std::atomic<gui::HWND> m_hShared{nullptr};  // the window, for calls from the worker
};

extern std::atomic<CProgressDlg*> g_pProgressDlg;

// The one progress dialog, made (without a window) on first use; from either thread,
// first on the UI thread at start-up.
CProgressDlg* GetProgressDlg();
// The application's end: destroys it.
void DeleteProgressDlg();
