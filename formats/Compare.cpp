// Which files of a release the installed game lacks or holds in another form, and
// which package files are needed to rebuild them.
//
// The installed files are hashed on a few threads, ahead of the entry being examined;
// the entries are still examined one after the other on the calling thread, which
// alone shows texts and boxes, traces, changes attributes and fills the catalogue, so
// that all of it happens in the same order as when each file is hashed in turn.

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/CheckThreads.h"
#include "formats/FileManager.h"
#include "formats/MD5.h"
#include "formats/Pauses.h"
#include "formats/ServerPath.h"
#include "formats/VersionList.h"
#include "platform/gui/Messages.h"
#include "platform/os/Clock.h"
#include "platform/os/FileSystem.h"
#include "platform/os/OrderedPool.h"
#include "platform/os/Trace.h"

namespace {

// The progress bar of the comparison runs to this many examined files and stays there.
constexpr uint32_t kProgressTotal = 320;

constexpr const char* kTempFolderName = "_Temp/";

void SetStatus(gui::IProgressWindow* progress, const std::string& text) {
    if (progress) progress->SetStatusText(text);
}

void PostProgress(gui::IProgressWindow* progress, uint32_t done, uint32_t total) {
    if (progress) gui::PostMessage(progress->Handle(), gui::WM_UPDATE_PROGRESS, done, total);
}

// The verdict on one installed file. It is reached on any thread; what it leads to
// (the "open fail" trace among them) happens where the entry is examined.
struct CCheck {
    enum class State : uint8_t { Current, Needed, Stopped };
    State state = State::Stopped;
    bool openFailed = false;  // traced as a file that cannot be opened
};

// Whether the installed file at `fullPath` must be rebuilt. A listed file is current
// only when its digest equals the listed one; a file whose digest cannot be computed
// ("") matches nothing, also not an empty digest line. The file is opened once, for
// the open test and its digest together. Stopped when `stopped` says so before the
// file is opened or while it is read.
CCheck CheckInstalledFile(const std::string& fullPath, const std::string& relativePath,
                 const CVersionList& list, const std::function<bool()>& stopped) {
    using State = CCheck::State;
    if (stopped()) return {State::Stopped, false};
    FILE* file = OpenFileForDigest(fullPath);
    if (!file) return {State::Needed, true};
    const std::optional<std::string_view> listed = list.FindDigest("\\" + relativePath);
    if (!listed) {
        // A folder opens here but is no file that can be read; a device or a FIFO is
        // not a game file either, and the extraction replaces it.
        struct stat st;
        bool special = fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode);
        std::fclose(file);
        return special ? CCheck{State::Needed, true} : CCheck{State::Current, false};
    }
    std::string digest = GetOpenFileMD5(file, stopped);
    if (digest.empty()) {
        if (stopped()) return {State::Stopped, false};
        return {State::Needed, !os::CanOpenForReading(fullPath)};
    }
    return {*listed != digest ? State::Needed : State::Current, false};
}

// What the comparison does with an entry, as far as the entry and the ones before it
// tell. The same walk plans the files to hash and then examines the entries, so the
// two agree by construction.
class CEntryWalk {
public:
    enum class Step {
        Refused,  // a path that leaves the game folder: the comparison ends here
        Repeat,   // the path examined last (the parts of one file): its verdict holds
        NoFile,   // a path without '.' is never examined
        Check,    // a file to hash
    };

    explicit CEntryWalk(const std::string& gameFolder)
        : m_bGameHasDot(gameFolder.find('.') != std::string::npos) {}

    // `refused` receives the path that was refused.
    Step Next(const CFileItem& entry, const std::string& relativePath, std::string* refused) {
        if (!IsSafeServerPath(relativePath)) {
            if (refused) *refused = relativePath;
            return Step::Refused;
        }
        if (!entry.m_strPackage.empty() && !IsSafeServerPath(entry.m_strPackage)) {
            if (refused) *refused = entry.m_strPackage;
            return Step::Refused;
        }
        if (relativePath == m_previous) return Step::Repeat;
        if (!m_bGameHasDot && relativePath.find('.') == std::string::npos) return Step::NoFile;
        m_previous = relativePath;
        return Step::Check;
    }

private:
    bool m_bGameHasDot;      // then every full path has one
    std::string m_previous;  // the path of the entry hashed last
};

// The entries whose files the comparison will hash, in entry order: up to the first
// refused path, and nothing past it.
std::vector<size_t> PlanChecks(const CFileManager::ItemList& entries,
                               const std::string& gameFolder) {
    std::vector<size_t> plan;
    CEntryWalk walk(gameFolder);
    for (size_t i = 0; i < entries.size(); ++i) {
        CEntryWalk::Step step = walk.Next(*entries[i], entries[i]->GetPath(), nullptr);
        if (step == CEntryWalk::Step::Refused) break;
        if (step == CEntryWalk::Step::Check) plan.push_back(i);
    }
    return plan;
}

}  // namespace

int CFileManager::Compare(const std::string& gameFolder, const CFileManager* server,
                          gui::IProgressWindow* progress, const std::string& digestListPath,
                          bool leaveAttributes, const std::atomic<bool>* stop) {
    if (!server) return 0;
    SetStatus(progress, "Version Checking");
    os::Sleep(GetComparePause());

    // The list is read once; a list that cannot be opened names no file, so every
    // existing file counts as current and only missing ones are needed.
    CVersionList list;
    if (!list.Load(digestListPath) && list.TooLarge()) {
        gui::AfxMessageBox("Cannot Read Version List\n" + digestListPath);
        return 0;
    }

    // A snapshot of the entries: the loop appends to this catalogue, which may be the
    // server catalogue itself.
    const ItemList entries = server->Items();
    const std::vector<size_t> plan = PlanChecks(entries, gameFolder);
    // Declared after what its jobs read: it stops and joins its threads first.
    os::COrderedPool<CCheck> checks(
        plan.size(), CheckThreadCount(),
        [&](size_t job, const std::atomic<bool>& cancelled) {
            // Digests of a large installation take minutes; a cancelled job, or a
            // comparison that has ended, does not wait for a large file.
            const std::function<bool()> stopped = [&] {
                return cancelled.load(std::memory_order_relaxed) || (stop && *stop);
            };
            const std::string relativePath = entries[plan[job]]->GetPath();
            return CheckInstalledFile(gameFolder + relativePath, relativePath, list, stopped);
        });

    CEntryWalk walk(gameFolder);
    uint32_t examined = 0;
    bool lastNeeded = false;
    CCheck last;
    for (const auto& entry : entries) {
        if (stop && *stop) return 0;
        if (examined > kProgressTotal) examined = kProgressTotal;
        std::string relativePath = entry->GetPath();
        SetStatus(progress, "Checking " + entry->m_strName);
        PostProgress(progress, examined, kProgressTotal);

        std::string refused;
        const CEntryWalk::Step step = walk.Next(*entry, relativePath, &refused);
        if (step == CEntryWalk::Step::Refused) {
            gui::AfxMessageBox(RefusedPathMessage(refused));
            return 0;
        }
        // A repeated path (the parts of one file) whose first occurrence was current
        // is not examined again; after a needed one it is needed again, judged on the
        // same file: it is not hashed a second time.
        if (step == CEntryWalk::Step::Repeat && !lastNeeded) continue;
        lastNeeded = false;
        if (step == CEntryWalk::Step::NoFile) continue;
        std::string fullPath = gameFolder + relativePath;
        ++examined;

        const CCheck check = step == CEntryWalk::Step::Repeat ? last : checks.Take();
        if (check.state == CCheck::State::Stopped) return 0;
        if (check.openFailed) os::TraceF("open fail file = %s\n", fullPath.c_str());
        last = check;
        if (check.state != CCheck::State::Needed) continue;

        lastNeeded = true;
        if (!leaveAttributes) {
            uint32_t attributes = os::GetFileAttributes(fullPath);
            if (attributes != os::INVALID_FILE_ATTRIBUTES &&
                (attributes & os::FILE_ATTRIBUTE_READONLY) &&
                !os::SetFileAttributes(fullPath, os::FILE_ATTRIBUTE_NORMAL))
                return 0;
        }
        AddTail(std::make_shared<CFileItem>(*entry));

        if (entry->m_strPackage.empty() || m_compressList.FindByName(entry->m_strPackage)) continue;
        const CCompressItem* package = server->m_compressList.FindByName(entry->m_strPackage);
        if (!package) {
            // Fetching this empty entry fails later, which ends the job.
            m_compressList.AddTail(std::make_shared<CCompressItem>());
            continue;
        }
        std::string fetched = gameFolder + kTempFolderName + package->m_strName;
        uint64_t size = 0;
        if (os::CanOpenForReading(fetched) && os::GetFileSize(fetched, size) &&
            size == package->m_status.m_size)
            continue;  // already complete in the temp folder
        m_compressList.AddTail(std::make_shared<CCompressItem>(*package));
    }
    return 1;
}

void CFileManager::AddCompressItem(const CCompressItem* item) {
    if (!item) return;
    if (CCompressItem* existing = m_compressList.FindByName(item->m_strName))
        *existing = *item;
    else
        m_compressList.AddTail(std::make_shared<CCompressItem>(*item));
}
