// Which files of a release the installed game lacks or holds in another form, and
// which package files are needed to rebuild them.
//
// The installed files are hashed on a few threads, ahead of the entry being examined;
// the entries are still examined one after the other on the calling thread, which
// alone shows texts and boxes, traces, changes attributes and fills the catalogue, so
// that all of it happens in the same order as when each file is hashed in turn.

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/CheckThreads.h"
#include "formats/DigestCache.h"
#include "formats/FileManager.h"
#include "formats/MD5.h"
#include "formats/Pauses.h"
#include "formats/ServerPath.h"
#include "formats/VersionList.h"
#include "platform/gui/Messages.h"
#include "platform/os/Clock.h"
#include "platform/os/FileSystem.h"
#include "platform/os/MappedAllocator.h"
#include "platform/os/OrderedPool.h"
#include "platform/os/ScopedFd.h"
#include "platform/os/Trace.h"

namespace {

// The hashing threads' window, per thread: while the digest list of a large release is
// read (tens of milliseconds), they get this far ahead. A probe is 80 bytes.
constexpr size_t kProbesAheadPerThread = 2048;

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

// What the digest list says of one path.
struct CListed {
    enum class State : uint8_t {
        Unlisted,
        Digest,   // `digest` holds the listed line: 32 lowercase hexadecimal digits
        Foreign,  // a line that no computed digest can equal
    };
    State state = State::Unlisted;
    uint8_t digest[16] = {};
};

// The value of a lowercase hexadecimal digit, -1 for any other byte: one look-up per
// digit, as a release's list holds 32 of them for every file.
struct CHexDigits {
    int8_t value[256];
    constexpr CHexDigits() : value() {
        for (int c = 0; c < 256; ++c)
            value[c] = c >= '0' && c <= '9' ? static_cast<int8_t>(c - '0')
                       : c >= 'a' && c <= 'f' ? static_cast<int8_t>(c - 'a' + 10)
                                              : -1;
    }
};
constexpr CHexDigits kHexDigits;

int HexValue(char c) {
    return kHexDigits.value[static_cast<unsigned char>(c)];
}

// A digest line as the comparison needs it. Computed digests are 32 lowercase
// hexadecimal digits, so that form is kept in 16 bytes and any other line only ever
// differs from them.
CListed ListedDigest(std::string_view line) {
    CListed listed;
    listed.state = CListed::State::Foreign;
    if (line.size() != 2 * sizeof listed.digest) return listed;
    for (size_t i = 0; i < sizeof listed.digest; ++i) {
        const int high = HexValue(line[2 * i]);
        const int low = HexValue(line[2 * i + 1]);
        if (high < 0 || low < 0) return listed;
        listed.digest[i] = static_cast<uint8_t>(high << 4 | low);
    }
    listed.state = CListed::State::Digest;
    return listed;
}

bool SameDigest(const CListed& listed, const uint8_t (&computed)[16]) {
    return listed.state == CListed::State::Digest &&
           std::memcmp(listed.digest, computed, sizeof computed) == 0;
}

// What a hashing thread finds out about an installed file: enough for the verdict,
// which needs what the digest list says of it. The threads start while the list is
// still being read; a file they reach before it is read is hashed whatever the list
// will say (reading it changes nothing), one they reach after is hashed only when the
// list names it. The file is opened once, for the open test and its digest together. A
// regular file whose status matches its record in the digest cache takes the recorded
// digest and is not read.
struct CProbe {
    bool stoppedFirst : 1 = false;  // stopped before the file was opened
    bool opened : 1 = false;
    bool regular : 1 = false;
    bool hashed : 1 = false;        // `digest` holds its digest
    bool stoppedAfter : 1 = false;  // no digest, and stopped by then
    bool readable : 1 = false;      // no digest, not stopped: whether it opens for reading
    uint8_t digest[16] = {};
    CDigestCache::CStatus status;  // of a regular file, taken before its bytes were read
    int64_t recordedNs = 0;        // when the cache recorded `digest`; 0: it was read now
    uint64_t key = 0;              // the path's key in the cache
};
static_assert(sizeof(CProbe) <= 80, "a window of probes is held per thread");

// `listed`: what the list says of the file, or null while that is not known yet.
// `cache`: the digest cache, whose path `job` is this file, or null.
CProbe ProbeInstalledFile(const std::string& fullPath, const CListed* listed,
                          const CDigestCache* cache, size_t job,
                          const std::function<bool()>& stopped) {
    CProbe probe;
    if (stopped()) {
        probe.stoppedFirst = true;
        return probe;
    }
    struct stat st;
    // A file its record vouches for is neither opened nor read: its status is all it
    // takes. Whether it can be opened shows in its status too (the mode is the
    // inode's, and a change of it changes the change time).
    if (cache && ::stat(os::ToLocalPath(fullPath).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        probe.status = CDigestCache::StatusOf(st);
        if (cache->Lookup(job, probe.status, probe.digest, probe.recordedNs)) {
            probe.opened = probe.regular = probe.hashed = true;
            return probe;
        }
    }
    os::CScopedFd file(OpenForDigest(fullPath));
    if (!file.IsOpen()) return probe;
    probe.opened = true;
    probe.regular = fstat(file.Get(), &st) == 0 && S_ISREG(st.st_mode);
    if (probe.regular) {
        probe.status = CDigestCache::StatusOf(st);
        if (cache && cache->Lookup(job, probe.status, probe.digest, probe.recordedNs)) {
            probe.hashed = true;
            return probe;
        }
    }
    // A file the list leaves out is current when it is a regular one, unread.
    if (listed && listed->state == CListed::State::Unlisted) return probe;
    // "" for a folder, a device or a FIFO too, which are never read.
    const std::string digest = GetDescriptorMD5(file.Get(), stopped);
    file.Reset(-1);
    if (digest.size() == 2 * sizeof probe.digest) {
        for (size_t i = 0; i < sizeof probe.digest; ++i)
            probe.digest[i] = static_cast<uint8_t>(HexValue(digest[2 * i]) << 4 |
                                                   HexValue(digest[2 * i + 1]));
        probe.hashed = true;
        return probe;
    }
    probe.stoppedAfter = stopped();
    if (!probe.stoppedAfter) probe.readable = os::CanOpenForReading(fullPath);
    return probe;
}

// Whether the installed file must be rebuilt. A listed file is current only when its
// digest equals the listed one; a file whose digest cannot be computed matches
// nothing, also not an empty digest line. A file the list leaves out is current when
// it is a regular file; a folder, a device or a FIFO is no game file, and the
// extraction replaces it.
CCheck Verdict(const CListed& listed, const CProbe& probe) {
    using State = CCheck::State;
    if (probe.stoppedFirst) return {State::Stopped, false};
    if (!probe.opened) return {State::Needed, true};
    if (listed.state == CListed::State::Unlisted)
        return probe.regular ? CCheck{State::Current, false} : CCheck{State::Needed, true};
    if (!probe.hashed) {
        if (probe.stoppedAfter) return {State::Stopped, false};
        return {State::Needed, !probe.readable};
    }
    return {SameDigest(listed, probe.digest) ? State::Current : State::Needed, false};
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
std::vector<uint32_t> PlanChecks(const CFileManager::ItemList& entries, size_t count,
                                 const std::string& gameFolder) {
    // Room for every entry at once: grown by doubling, and shrunk after, the list would
    // leave its earlier blocks behind as free heap for the rest of the job.
    std::vector<uint32_t> plan;
    plan.reserve(count);
    CEntryWalk walk(gameFolder);
    for (size_t i = 0; i < count; ++i) {
        CEntryWalk::Step step = walk.Next(*entries[i], entries[i]->GetPath(), nullptr);
        if (step == CEntryWalk::Step::Refused) break;
        if (step == CEntryWalk::Step::Check) plan.push_back(static_cast<uint32_t>(i));
    }
    return plan;
}

// Whether a digest list's path line names the entry's path.
bool NamesEntry(std::string_view line, const CFileItem& entry) {
    const std::string_view folder = entry.m_strFolder;
    const std::string_view name = entry.m_strName;
    return line.size() == 1 + folder.size() + name.size() && line[0] == '\\' &&
           line.substr(1, folder.size()) == folder && line.substr(1 + folder.size()) == name;
}

// What the digest list says of each planned entry. The list is read pair by pair and
// kept only as far as the plan needs it: a release's list is as long as its catalogue.
// False when the list holds more pairs than it may; a list that cannot be opened names
// no file.
bool ReadListed(const std::string& listPath, const CFileManager::ItemList& entries,
                const std::vector<uint32_t>& plan, std::vector<CListed>& listed) {
    listed.assign(plan.size(), CListed{});
    // Open addressing over the planned paths: job number + 1, 0 free. A path planned
    // more than once (parts that are not neighbours) takes the first job's verdict. The
    // table is needed only here, and is as large as a tenth of the catalogue: on pages
    // of its own, it gives them back when it goes.
    size_t size = 16;
    while (size < plan.size() * 2) size *= 2;
    std::vector<uint32_t, os::CMappedAllocator<uint32_t>> slots(size, 0);
    const size_t mask = size - 1;
    std::vector<std::pair<uint32_t, uint32_t>> repeats;  // (job, the first job of its path)
    std::string line;  // one buffer for every path line: no allocation per entry
    for (size_t job = 0; job < plan.size(); ++job) {
        const CFileItem& entry = *entries[plan[job]];
        line.assign(1, '\\');
        line.append(entry.m_strFolder.view());
        line.append(entry.m_strName.view());
        for (size_t slot = std::hash<std::string_view>{}(line) & mask;; slot = (slot + 1) & mask) {
            if (slots[slot] == 0) {
                slots[slot] = static_cast<uint32_t>(job + 1);
                break;
            }
            if (NamesEntry(line, *entries[plan[slots[slot] - 1]])) {
                repeats.emplace_back(static_cast<uint32_t>(job), slots[slot] - 1);
                break;
            }
        }
    }
    std::vector<bool> seen(plan.size(), false);  // the first pair of a path wins
    bool tooLarge = false;
    CVersionList::Scan(
        listPath,
        [&](std::string_view path, std::string_view digest) {
            for (size_t slot = std::hash<std::string_view>{}(path) & mask; slots[slot];
                 slot = (slot + 1) & mask) {
                const uint32_t job = slots[slot] - 1;
                if (!NamesEntry(path, *entries[plan[job]])) continue;
                if (!seen[job]) listed[job] = ListedDigest(digest);
                seen[job] = true;
                return;
            }
        },
        &tooLarge);
    if (tooLarge) return false;
    for (const auto& [job, first] : repeats) listed[job] = listed[first];
    return true;
}

}  // namespace

int CFileManager::Compare(const std::string& gameFolder, const CFileManager* server,
                          gui::IProgressWindow* progress, const std::string& digestListPath,
                          bool leaveAttributes, const std::atomic<bool>* stop,
                          CDigestCache* cache) {
    if (!server) return 0;
    SetStatus(progress, "Version Checking");
    os::Sleep(GetComparePause());

    // The loop appends to this catalogue, which may be the server catalogue itself: it
    // examines only the entries there were at the start, and the room for what it may
    // append is made now, so that the hashing threads never see the entries move.
    const ItemList& entries = server->Items();
    const size_t count = entries.size();
    if (server == this) m_itemList.reserve(2 * count);
    const std::vector<uint32_t> plan = PlanChecks(entries, count, gameFolder);
    const auto pathKey = [&](size_t job) {
        const CFileItem& entry = *entries[plan[job]];
        return CDigestCache::PathKey(entry.m_strFolder.view(), entry.m_strName.view());
    };
    // The records of the planned files, before the threads look at them; the new cache
    // is written as the files are examined, and put in place only at the end.
    if (cache) {
        cache->Load(plan.size(), pathKey);
        cache->Begin();
    }
    // A comparison that does not run to its end leaves the last cache as it was.
    struct CUnwritten {
        CDigestCache* cache;
        ~CUnwritten() {
            if (cache) cache->Abandon();
        }
    } unwritten{cache};

    // What the list says of each planned entry; the threads may look at it once
    // `listRead` is set.
    std::vector<CListed> listed;
    std::atomic<bool> listRead{false};

    // Declared after what its jobs read: it stops and joins its threads first. The
    // threads start on the first files while the list is read below: a release's list
    // is as long as its catalogue. Their window is long enough for them not to wait
    // for it.
    std::optional<os::COrderedPool<CProbe>> checks;
    checks.emplace(
        plan.size(), CheckThreadCount(),
        [&](size_t job, const std::atomic<bool>& cancelled) {
            // Digests of a large installation take minutes; a cancelled job, or a
            // comparison that has ended, does not wait for a large file.
            const std::function<bool()> stopped = [&] {
                return cancelled.load(std::memory_order_relaxed) || (stop && *stop);
            };
            const CListed* known =
                listRead.load(std::memory_order_acquire) ? &listed[job] : nullptr;
            CProbe probe = ProbeInstalledFile(gameFolder + entries[plan[job]]->GetPath(), known,
                                              cache, job, stopped);
            if (cache) probe.key = pathKey(job);
            return probe;
        },
        kProbesAheadPerThread);

    // The list is read once; a list that cannot be opened names no file, so every
    // existing file counts as current and only missing ones are needed.
    if (!ReadListed(digestListPath, entries, plan, listed)) {
        checks.reset();  // nothing more is read for a comparison that has ended
        gui::AfxMessageBox("Cannot Read Version List\n" + digestListPath);
        return 0;
    }
    listRead.store(true, std::memory_order_release);

    CEntryWalk walk(gameFolder);
    size_t taken = 0;  // the planned checks taken so far
    bool lastNeeded = false;
    CCheck last;
    for (size_t i = 0; i < count; ++i) {
        if (stop && *stop) return 0;
        // A reference to the element would not survive the appends below.
        const std::shared_ptr<CFileItem> entry = entries[i];
        std::string relativePath = entry->GetPath();
        SetStatus(progress, "Checking " + entry->m_strName);
        // The share of the entries gone through, whatever the size of the release.
        PostProgress(progress, static_cast<uint32_t>(i), static_cast<uint32_t>(count));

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

        CCheck check = last;
        if (step != CEntryWalk::Step::Repeat) {
            const CProbe probe = checks->Take();
            check = Verdict(listed[taken], probe);
            if (cache && probe.hashed)
                cache->Add(probe.key, probe.status, probe.digest, probe.recordedNs);
            ++taken;
        }
        if (check.state == CCheck::State::Stopped) return 0;
        if (check.openFailed) os::TraceF("open fail file = %s\n", fullPath.c_str());
        last = check;
        if (check.state != CCheck::State::Needed) continue;

        lastNeeded = true;
        if (!leaveAttributes) {
            uint32_t attributes = os::GetFileAttributes(fullPath);
            if (attributes != os::INVALID_FILE_ATTRIBUTES &&
                (attributes & os::FILE_ATTRIBUTE_READONLY) &&
                !os::SetFileAttributes(fullPath, os::FILE_ATTRIBUTE_NORMAL)) {
                // The new version could not replace it: the player must free it.
                gui::AfxMessageBox(relativePath + " is read-only and can not be made writable.");
                return 0;
            }
        }
        AddTail(CFileItem::Make(*entry));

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
    if (cache) cache->Commit();
    PostProgress(progress, static_cast<uint32_t>(count), static_cast<uint32_t>(count));
    return 1;
}

void CFileManager::AddCompressItem(const CCompressItem* item) {
    if (!item) return;
    if (CCompressItem* existing = m_compressList.FindByName(item->m_strName))
        *existing = *item;
    else
        m_compressList.AddTail(std::make_shared<CCompressItem>(*item));
}
