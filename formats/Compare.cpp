// Which files of a release the installed game lacks or holds in another form, and
// which package files are needed to rebuild them.

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "formats/FileManager.h"
#include "formats/MD5.h"
#include "formats/Pauses.h"
#include "formats/ServerPath.h"
#include "formats/VersionList.h"
#include "platform/gui/Messages.h"
#include "platform/os/Clock.h"
#include "platform/os/FileSystem.h"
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

// Whether the installed file at `fullPath` must be rebuilt. A listed file is current
// only when its digest equals the listed one; a file whose digest cannot be computed
// ("") matches nothing, also not an empty digest line. The file is opened once, for
// the open test and its digest together.
bool IsNeeded(const std::string& fullPath, const std::string& relativePath,
              const CVersionList& list) {
    auto openFailed = [&] {
        os::TraceF("open fail file = %s\n", fullPath.c_str());
        return true;
    };
    FILE* file = OpenFileForDigest(fullPath);
    if (!file) return openFailed();
    const std::optional<std::string_view> listed = list.FindDigest("\\" + relativePath);
    if (!listed) {
        // A folder opens here but is no file that can be read; a device or a FIFO is
        // not a game file either, and the extraction replaces it.
        struct stat st;
        bool special = fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode);
        std::fclose(file);
        return special ? openFailed() : false;
    }
    std::string digest = GetOpenFileMD5(file);
    if (digest.empty()) {
        if (!os::CanOpenForReading(fullPath)) openFailed();
        return true;
    }
    return *listed != digest;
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

    std::string previousPath;
    uint32_t examined = 0;
    bool lastNeeded = false;
    // A snapshot of the entries: the loop appends to this catalogue, which may be the
    // server catalogue itself.
    const ItemList entries = server->Items();
    for (const auto& entry : entries) {
        // Digests of a large installation take minutes; a cancelled job does not wait.
        if (stop && *stop) return 0;
        if (examined > kProgressTotal) examined = kProgressTotal;
        std::string relativePath = entry->GetPath();
        SetStatus(progress, "Checking " + entry->m_strName);
        PostProgress(progress, examined, kProgressTotal);

        if (!IsSafeServerPath(relativePath)) {
            gui::AfxMessageBox(RefusedPathMessage(relativePath));
            return 0;
        }
        if (!entry->m_strPackage.empty() && !IsSafeServerPath(entry->m_strPackage)) {
            gui::AfxMessageBox(RefusedPathMessage(entry->m_strPackage));
            return 0;
        }

        // A repeated path (the parts of one file) whose first occurrence was current
        // is not examined again.
        if (relativePath == previousPath && !lastNeeded) continue;
        lastNeeded = false;
        std::string fullPath = gameFolder + relativePath;
        if (fullPath.find('.') == std::string::npos) continue;
        ++examined;

        bool needed = IsNeeded(fullPath, relativePath, list);
        previousPath = relativePath;
        if (!needed) continue;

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
