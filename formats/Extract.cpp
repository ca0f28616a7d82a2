// Unpacking the needed catalogue's entries from the package files in the temp folder
// into the game folder.
//
// A package file is runs of chunks; a chunk is its compressed length c (DWORD), its
// decompressed length o (DWORD) and c bytes of zlib stream. A file entry's part points
// at one run (offset and length in its package file); the parts of a file, in part
// order, give the whole file.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "formats/BackgroundSync.h"
#include "formats/ChunkDecodeAhead.h"
#include "formats/ChunkDecoder.h"
#include "formats/DeferredClose.h"
#include "formats/FileManager.h"
#include "formats/FolderNames.h"
#include "formats/MbcsText.h"
#include "formats/ReplacementFile.h"
#include "formats/ServerPath.h"
#include "platform/gui/Messages.h"
#include "platform/os/CreateFolderPath.h"
#include "platform/os/FileSystem.h"
#include "platform/os/LittleEndian.h"
#include "platform/os/ProgressThrottle.h"
#include "platform/os/ScopedFd.h"
#include "platform/os/Trace.h"

namespace {

constexpr size_t kChunkHeader = 8;
// Deflate cannot expand more than 1032 to 1: a chunk that claims more is damaged, and
// its claim is refused before anything is allocated for it.
constexpr uint64_t kMaxDeflateRatio = 1032;
// Packages are cut into chunks of 100 KiB. A chunk is decompressed into a buffer of the
// length its header claims, and a stream of zeros fills whatever is claimed: the bound,
// 160 times the real size, keeps a hostile header from making the extraction hold
// hundreds of MiB.
constexpr uint64_t kMaxChunkLength = 16u * 1024 * 1024;

constexpr uint64_t kMaxFileSize = 0xFFFFFFFFu;
constexpr uint16_t kLastPartIndex = 0xFFFF;

constexpr const char* kWrongFormatText = " Wrong Formatted CompressFile";
constexpr const char* kUncompressErrorText = " Uncompress Error";
constexpr const char* kTargetErrorText = " File Uncompress Error\n";
constexpr const char* kPackageOpenErrorText = " File Write Error\n";

// Finished files wait for their rename in batches of at most this many (each holds
// its new file open until then).
constexpr size_t kMaxPendingFiles = 128;
// Replaced files are freed in the background only while the disk has this much room
// beyond what is held, and this many free inodes: nearer a full disk the next files
// may need their blocks, and they are freed at their rename, as without it.
constexpr uint64_t kDeferRoom = 1ull << 30;
constexpr uint64_t kDeferInodes = 65536;

// Every so many bytes of finished files, a sync of the file system starts in the
// background, so that the batch's own sync waits only for the last of them.
constexpr uint64_t kPresyncStep = 8u << 20;

// The folder of a local path, with its trailing "/" ("./" for a bare name).
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

// Folder and name with letter case folded: a hash of them, and whether two entries
// name the same file. Paths that share a hash ("a\\" + "bc" and "a\\b" + "c") are told
// apart by SamePath.
uint64_t PathHash(const CFileItem& entry) {
    return MbsUpperHash(entry.m_strName, MbsUpperHash(entry.m_strFolder));
}

bool SamePath(const CFileItem& a, const CFileItem& b) {
    return MbsUpperEqual(a.m_strFolder, b.m_strFolder) && MbsUpperEqual(a.m_strName, b.m_strName);
}

// One call of Extract: the catalogue's entries indexed once, the current file and the
// outcome so far.
class CExtraction {
public:
    CExtraction(const CFileManager& catalogue, const std::string& tempFolder,
                const std::string& gameFolder, CFileManager* done, gui::IProgressWindow* progress)
        : m_catalogue(catalogue),
          m_strTemp(tempFolder),
          m_strGame(gameFolder),
          m_pDone(done == &catalogue ? nullptr : done),
          m_pProgress(progress) {}

    int Run();

private:
    enum class PartResult { Ok, OpenFailed, OutOfRange, ChunkFailed, WriteFailed };
    enum class FileResult { Next, Stop };
    // A finished file, checked and waiting for its rename.
    struct PendingFile {
        std::unique_ptr<CReplacementFile> target;
        std::string path;  // the target's local path
        const CFileItem* entry;
        const CFileItem* lastPart;
        bool replaces;  // a file had its name when it was begun
    };

    bool CheckPaths() const;
    void BuildIndex();
    const CFileItem* FindPart(const CFileItem& entry, uint16_t partIndex) const;
    FileResult ExtractFile(const CFileItem& entry);
    PartResult UnpackPart(const CFileItem& part, CReplacementFile& target);
    PartResult UnpackRun(const CFileItem& part, int package, CReplacementFile& target);
    bool WriteChunk(CReplacementFile& target, const uint8_t* bytes, uint64_t size);
    bool RoomToDefer() const;
    bool CheckChunk(int package, uint64_t offset, int64_t remaining, uint64_t sizeBefore,
                    uint64_t& stored, uint64_t& original) const;
    void DeletePackages(const std::set<std::string>& names);
    void ClosePackage();
    bool CommitPending();
    void SyncCommitted();
    bool PendingTarget(const std::string& path) const;
    void RecordDone(const CFileItem& entry);
    void PostProgress();
    void FlushProgress();

    const CFileManager& m_catalogue;
    const std::string& m_strTemp;
    const std::string& m_strGame;
    CFileManager* m_pDone;
    gui::IProgressWindow* m_pProgress;
    // Files begun, as often as the window can show them.
    os::CProgressThrottle m_progressThrottle;

    uint32_t m_nTotal = 0;
    uint32_t m_nBegun = 0;
    bool m_bFailed = false;
    std::string m_strWriteError;

    // Every entry of the catalogue by PathHash, then part index, then catalogue order:
    // the parts of a file are among the keys of its hash, beside those of any other
    // path with the same hash. One sorted array finds a part in a logarithmic number of
    // steps however many parts a path has, and costs 16 bytes an entry.
    struct IndexKey {
        uint64_t hash;
        uint32_t order;  // the entry's place in the catalogue
        uint16_t part;
    };
    std::vector<IndexKey> m_index;
    std::unordered_set<uint64_t> m_doneHashes;  // paths that the done catalogue may hold

    std::vector<PendingFile> m_pending;
    std::string m_strPendingPackage;  // the package the pending files end in
    // For every file system that renames went to: a folder on it, synced at the end.
    std::unordered_map<uint64_t, std::string> m_committedOn;

    // The folder the last file went to (as the catalogue names it), made already: the
    // files of one folder follow one another, and making its path again for each of
    // them costs a lookup and a mkdir for every level of it.
    std::string m_strMadeFolder;
    CFolderNames m_madeFolderNames;  // its names, as a local path
    // The package file of the last part, still open: the parts of one package follow
    // one another too.
    std::string m_strOpenPackage;
    std::string m_strOpenPackagePath;  // its local path, for the error texts
    os::CScopedFd m_package;

    CBackgroundSync m_presync;
    CDeferredClose m_replaced;  // the files renames replaced, freed meanwhile
    uint64_t m_nUnsynced = 0;   // bytes of the files finished since the last request

    CChunkBuffer m_source;
    CChunkBuffer m_target;
    CChunkDecoder m_decoder;    // one for all the chunks of this extraction
    CChunkDecodeAhead m_ahead;  // the next chunk of a run, while one is written
};

// Every path from the catalogue must stay in its folder before anything is touched.
bool CExtraction::CheckPaths() const {
    for (const auto& entry : m_catalogue.Items()) {
        std::string path = entry->GetPath();
        if (!IsSafeServerPath(path)) {
            gui::AfxMessageBox(RefusedPathMessage(path));
            return false;
        }
        if (!entry->m_bDirectory && !IsSafeServerPath(entry->m_strPackage)) {
            gui::AfxMessageBox(RefusedPathMessage(entry->m_strPackage));
            return false;
        }
    }
    return true;
}

void CExtraction::BuildIndex() {
    const auto& items = m_catalogue.Items();
    m_index.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        m_index.push_back({PathHash(*items[i]), static_cast<uint32_t>(i), items[i]->m_wPartIndex});
    std::sort(m_index.begin(), m_index.end(), [](const IndexKey& a, const IndexKey& b) {
        if (a.hash != b.hash) return a.hash < b.hash;
        if (a.part != b.part) return a.part < b.part;
        return a.order < b.order;
    });
    if (m_pDone) {
        for (const auto& entry : m_pDone->Items()) m_doneHashes.insert(PathHash(*entry));
    }
}

// The first entry of the same folder and name (letter case ignored) with this part
// index, as FindPart gives it, without a scan of the catalogue per part.
const CFileItem* CExtraction::FindPart(const CFileItem& entry, uint16_t partIndex) const {
    const uint64_t hash = PathHash(entry);
    auto it = std::lower_bound(m_index.begin(), m_index.end(), std::make_pair(hash, partIndex),
                               [](const IndexKey& key, const std::pair<uint64_t, uint16_t>& wanted) {
                                   return key.hash != wanted.first ? key.hash < wanted.first
                                                                   : key.part < wanted.second;
                               });
    for (; it != m_index.end() && it->hash == hash && it->part == partIndex; ++it) {
        const CFileItem* item = m_catalogue.Items()[it->order].get();
        if (SamePath(*item, entry)) return item;
    }
    return nullptr;
}

void CExtraction::PostProgress() {
    if (m_pProgress && m_progressThrottle.Due(m_nBegun))
        gui::PostMessage(m_pProgress->Handle(), gui::WM_UPDATE_PROGRESS, m_nBegun, m_nTotal);
}

// The count held back last, so that the window ends at the count the extraction reached.
void CExtraction::FlushProgress() {
    uint64_t begun = 0;
    if (m_pProgress && m_progressThrottle.Flush(begun))
        gui::PostMessage(m_pProgress->Handle(), gui::WM_UPDATE_PROGRESS, begun, m_nTotal);
}

void CExtraction::DeletePackages(const std::set<std::string>& names) {
    if (!names.empty()) ClosePackage();
    for (const std::string& name : names) os::DeleteFile(m_strTemp + name);
}

void CExtraction::ClosePackage() {
    m_package.Reset(-1);
    m_strOpenPackage.clear();
    m_strOpenPackagePath.clear();
}

int CExtraction::Run() {
    if (!CheckPaths()) return 0;
    BuildIndex();
    m_nTotal = static_cast<uint32_t>(m_catalogue.CountFilesToExtract());

    for (const auto& item : m_catalogue.Items()) {
        const CFileItem& entry = *item;
        if (entry.m_bDirectory) {
            // A folder where a waiting file is to go: the file first, as the order says.
            if (PendingTarget(os::FsPath(m_strGame + entry.GetPath())) && !CommitPending()) {
                m_bFailed = true;
                break;
            }
            // One level; a folder that exists already or cannot be made is passed over.
            os::CreateDirectory(m_strGame + entry.GetPath());
            m_madeFolderNames.Forget();
            continue;
        }
        if (entry.m_wPartIndex != 0) continue;  // unpacked with the file's part 0
        // The files of one package are put in place together, before the next begins.
        if (!m_pending.empty() && entry.m_strPackage != m_strPendingPackage && !CommitPending()) {
            m_bFailed = true;
            break;
        }
        if (ExtractFile(entry) == FileResult::Stop) {
            m_bFailed = true;
            break;
        }
    }
    // Files finished before a failure are whole: they are installed all the same.
    if (!CommitPending()) m_bFailed = true;
    FlushProgress();
    SyncCommitted();
    return m_bFailed ? 0 : 1;
}

// A replaced file must be whole once its new name is on disk: a rename can reach the
// disk before the bytes do, and a power cut then leaves the file empty or short. So
// the bytes go first: one sync of the file system for the whole batch (a package's
// worth of files) costs about what one file's sync does, where a sync per file would
// cost one disk flush each. Then the renames, in catalogue order.
bool CExtraction::CommitPending() {
    std::unordered_set<uint64_t> synced;
    std::string error;
    size_t failed = m_pending.size();
    for (size_t i = 0; i < m_pending.size() && failed == m_pending.size(); ++i) {
        CReplacementFile& target = *m_pending[i].target;
        const uint64_t fileSystem = target.FileSystem();
        if ((fileSystem == 0 || synced.insert(fileSystem).second) && !target.Sync(true, error))
            failed = i;
    }
    const bool defer = RoomToDefer();
    if (!defer) m_replaced.Flush();
    for (size_t i = 0; i < m_pending.size() && failed == m_pending.size(); ++i) {
        PendingFile& file = m_pending[i];
        const uint64_t fileSystem = file.target->FileSystem();
        // The file about to be replaced, held so that its blocks are freed later.
        os::CScopedFd replaced;
        uint64_t replacedBytes = 0;
        struct stat st;
        if (defer && file.replaces) {
            replaced.Reset(::open(file.path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
            if (replaced.IsOpen() && ::fstat(replaced.Get(), &st) == 0)
                replacedBytes = static_cast<uint64_t>(st.st_blocks) * 512;
        }
        if (!file.target->Commit(error)) {
            failed = i;
            break;
        }
        m_replaced.Add(std::move(replaced), replacedBytes);
        if (!m_committedOn.count(fileSystem))
            m_committedOn.emplace(fileSystem, FolderOf(file.path));
        const std::string folder = FolderOf(file.path);
        if (folder == m_madeFolderNames.Folder())
            m_madeFolderNames.Added(std::string_view(file.path).substr(folder.size()));
        // As the desktop platform's status call, a failure here is not reported. The
        // last part names the same file (letter case aside, which the path resolves);
        // the file in place is the one just made, whatever it replaced.
        os::SetNewFileStatus(file.path, file.lastPart->m_status.ToOs());
        RecordDone(*file.entry);
    }
    const bool ok = failed == m_pending.size();
    if (!ok) gui::AfxMessageBox(m_pending[failed].entry->m_strName + kTargetErrorText + error);
    m_pending.clear();  // what was not put in place is dropped; the installed files stay
    m_strPendingPackage.clear();
    return ok;
}

// The renames themselves reach the disk before the job marks the installation as
// complete: a later batch's sync covers the earlier renames, this covers the last.
void CExtraction::SyncCommitted() {
    for (const auto& [fileSystem, folder] : m_committedOn) {
        os::CScopedFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.IsOpen() && ::syncfs(dir.Get()) != 0) (void)::fsync(dir.Get());
    }
    m_committedOn.clear();
}

bool CExtraction::RoomToDefer() const {
    if (m_pending.empty()) return false;
    struct statvfs st;
    if (::statvfs(FolderOf(m_pending.front().path).c_str(), &st) != 0) return false;
    uint64_t needed = kDeferRoom + m_replaced.HeldBytes();
    for (const PendingFile& file : m_pending) needed += file.target->Size();
    const bool inodes = st.f_files == 0 || st.f_favail >= kDeferInodes;  // 0: not counted
    return inodes && static_cast<uint64_t>(st.f_bavail) * st.f_frsize >= needed;
}

bool CExtraction::PendingTarget(const std::string& path) const {
    for (const PendingFile& file : m_pending)
        if (file.path == path) return true;
    return false;
}

CExtraction::FileResult CExtraction::ExtractFile(const CFileItem& entry) {
    const std::string folder = m_strGame + entry.m_strFolder;
    const bool folderMade = folder == m_strMadeFolder;
    auto makeFolder = [&] {
        const std::string local = os::FsPath(folder);
        CreateFolderPath(local);
        m_madeFolderNames.Reset(local);
    };
    if (!folderMade) makeFolder();
    bool replaces = false;
    std::string targetPath = m_madeFolderNames.Resolve(entry.m_strName, replaces);
    auto owned = std::make_unique<CReplacementFile>();
    CReplacementFile& target = *owned;
    std::string error;
    bool created = target.Create(targetPath, error);
    if (!created && folderMade) {
        // The folder went away since the last file: made again, as for a new one.
        makeFolder();
        targetPath = m_madeFolderNames.Resolve(entry.m_strName, replaces);
        error.clear();
        created = target.Create(targetPath, error);
    }
    m_strMadeFolder = created ? folder : std::string();
    if (!created) {
        gui::AfxMessageBox(entry.m_strName + kTargetErrorText + error);
        return FileResult::Stop;
    }
    ++m_nBegun;
    os::OutputDebugString("new File\n");

    // Packages in which a part failed: deleted from the temp folder, so that the next
    // job fetches them again instead of finding them complete.
    std::set<std::string> damaged;
    const CFileItem* part = &entry;
    for (;;) {
        PartResult result = UnpackPart(*part, target);
        if (result == PartResult::WriteFailed) {
            gui::AfxMessageBox(entry.m_strName + kTargetErrorText + m_strWriteError);
            return FileResult::Stop;
        }
        if (result != PartResult::Ok) damaged.insert(part->m_strPackage);
        if (result == PartResult::OpenFailed || result == PartResult::OutOfRange) break;
        if (!part->m_wMoreParts) break;
        // No part follows the last index a part can have: counting on would wrap to 0.
        const CFileItem* next =
            part->m_wPartIndex == kLastPartIndex
                ? nullptr
                : FindPart(entry, static_cast<uint16_t>(part->m_wPartIndex + 1));
        if (!next) {
            // The file cannot be complete: it is not installed.
            gui::AfxMessageBox(part->m_strPackage + kWrongFormatText);
            m_bFailed = true;
            DeletePackages(damaged);
            return FileResult::Next;
        }
        part = next;
    }

    if (target.Size() != part->m_dwFileSize) {
        gui::AfxMessageBox(part->m_strPackage + kWrongFormatText);
        damaged.insert(part->m_strPackage);
        DeletePackages(damaged);
        return FileResult::Stop;
    }
    if (!damaged.empty()) {
        // The size matches (an empty file, say) but a part could not be read: the
        // bytes are not trusted, so the installed file stays; the extraction goes on.
        m_bFailed = true;
        DeletePackages(damaged);
        return FileResult::Next;
    }
    target.StartWriteBack();
    m_nUnsynced += target.Size();
    if (m_nUnsynced >= kPresyncStep) {
        m_presync.Request(target.Descriptor());
        m_nUnsynced = 0;
    }
    m_pending.push_back({std::move(owned), std::move(targetPath), &entry, part, replaces});
    m_strPendingPackage = part->m_strPackage;
    if (m_pending.size() >= kMaxPendingFiles && !CommitPending()) return FileResult::Stop;
    return FileResult::Next;
}

CExtraction::PartResult CExtraction::UnpackPart(const CFileItem& part, CReplacementFile& target) {
    const std::string name = m_strTemp + part.m_strPackage;
    if (!m_package.IsOpen() || name != m_strOpenPackage) {
        ClosePackage();
        m_strOpenPackagePath = os::FsPath(name);
        m_package.Reset(::open(m_strOpenPackagePath.c_str(), O_RDONLY | O_CLOEXEC));
        m_strOpenPackage = name;
    }
    // The length is taken again for every part: it bounds the part's run.
    struct stat st;
    int openError = 0;
    if (!m_package.IsOpen() || fstat(m_package.Get(), &st) != 0)
        openError = errno;
    else if (!S_ISREG(st.st_mode))
        openError = EISDIR;
    if (openError) {
        gui::AfxMessageBox(part.m_strName + kPackageOpenErrorText + m_strOpenPackagePath + ": " +
                           std::strerror(openError));
        ClosePackage();
        return PartResult::OpenFailed;
    }
    const int package = m_package.Get();

    uint64_t length = static_cast<uint64_t>(st.st_size);
    uint64_t offset = part.m_dwPartOffset;
    if (offset > length || offset + part.m_dwPartLength > length) {
        gui::AfxMessageBox(part.m_strPackage + kWrongFormatText);
        return PartResult::OutOfRange;
    }
    PartResult result = UnpackRun(part, package, target);
    if (result == PartResult::ChunkFailed)
        gui::AfxMessageBox(part.m_strPackage + kUncompressErrorText);
    return result;
}

// The chunks of one run, in order, appended to the target. A chunk that lies outside
// the run, or whose stream is not a complete zlib stream decoding to exactly its
// stated length o, is a damaged chunk. Bytes that follow the stream's end inside the
// chunk's c bytes play no part, as with uncompress.
//
// While a chunk is written, the next one is checked and decoded ahead; its outcome is
// taken only once this chunk is written and its progress posted, as without it.
CExtraction::PartResult CExtraction::UnpackRun(const CFileItem& part, int package,
                                               CReplacementFile& target) {
    // Nothing decoded ahead outlives the run: the package may be closed after it.
    struct CDropAhead {
        CChunkDecodeAhead& ahead;
        ~CDropAhead() { ahead.Drop(); }
    } dropAhead{m_ahead};

    uint64_t offset = part.m_dwPartOffset;
    // Signed, as the format's run length: 0x80000000 and more unpacks nothing.
    int64_t remaining = static_cast<int32_t>(part.m_dwPartLength);
    uint64_t stored = 0, original = 0;
    bool sound =
        remaining <= 0 || CheckChunk(package, offset, remaining, target.Size(), stored, original);
    while (remaining > 0) {
        if (!sound) return PartResult::ChunkFailed;
        const uint8_t* bytes = nullptr;
        if (stored > 0) {
            bytes = m_ahead.Started() ? m_ahead.Take()
                                      : ReadAndDecodeChunk(package, offset + kChunkHeader, stored,
                                                           original, m_decoder, m_source, m_target);
            if (!bytes) return PartResult::ChunkFailed;
        }
        const uint64_t nextOffset = offset + kChunkHeader + stored;
        const int64_t nextRemaining = remaining - static_cast<int64_t>(kChunkHeader + stored);
        uint64_t nextStored = 0, nextOriginal = 0;
        bool nextSound = true;
        if (nextRemaining > 0) {
            nextSound = CheckChunk(package, nextOffset, nextRemaining, target.Size() + original,
                                   nextStored, nextOriginal);
            if (nextSound && nextStored > 0)
                m_ahead.Start(package, nextOffset + kChunkHeader, nextStored, nextOriginal);
        }
        if (stored > 0 && !WriteChunk(target, bytes, original)) return PartResult::WriteFailed;

        offset = nextOffset;
        remaining = nextRemaining;
        os::TraceF("%d %d\n", static_cast<int>(offset), static_cast<int>(remaining));
        PostProgress();
        stored = nextStored;
        original = nextOriginal;
        sound = nextSound;
    }
    return PartResult::Ok;
}

bool CExtraction::WriteChunk(CReplacementFile& target, const uint8_t* bytes, uint64_t size) {
    if (target.Write(bytes, size, m_strWriteError)) return true;
    // A disk (or a quota) that is full may lack just the blocks of replaced files not
    // freed yet: freed, the bytes are written once more.
    const int error = target.WriteError();
    if ((error != ENOSPC && error != EDQUOT) || m_replaced.HeldBytes() == 0) return false;
    m_replaced.Flush();
    std::string again;
    if (!target.Rewind() || !target.Write(bytes, size, again)) return false;
    m_strWriteError.clear();
    return true;
}

// The header of the chunk at `offset`, with `remaining` bytes of its run left there and
// `sizeBefore` bytes of the file before it: its stored and original lengths, when the
// chunk fits its run and its claims can be taken.
bool CExtraction::CheckChunk(int package, uint64_t offset, int64_t remaining, uint64_t sizeBefore,
                             uint64_t& stored, uint64_t& original) const {
    uint8_t header[kChunkHeader];
    size_t got = 0;
    if (remaining < static_cast<int64_t>(kChunkHeader) ||
        !ReadAt(package, offset, header, sizeof header, got) || got != sizeof header)
        return false;
    stored = os::LoadLe32(header);
    original = os::LoadLe32(header + 4);
    if (static_cast<int64_t>(kChunkHeader + stored) > remaining) return false;
    if (stored == 0 && original != 0) return false;
    if (original > stored * kMaxDeflateRatio || original > kMaxChunkLength) return false;
    // A file the catalogue can describe has fewer than 2^32 bytes: a longer one could
    // never pass the size test, so it is not written on.
    return sizeBefore + original <= kMaxFileSize;
}

// The done catalogue keeps, for every installed file, the entries of its parts.
void CExtraction::RecordDone(const CFileItem& entry) {
    if (!m_pDone) return;
    const uint64_t hash = PathHash(entry);
    if (m_doneHashes.count(hash)) {
        std::vector<std::shared_ptr<CFileItem>> kept;
        for (const auto& item : m_pDone->Items()) {
            if (!(MbsEqualNoCase(item->m_strFolder, entry.m_strFolder) &&
                  MbsEqualNoCase(item->m_strName, entry.m_strName)))
                kept.push_back(item);
        }
        m_pDone->RemoveAllItems();
        for (auto& item : kept) m_pDone->AddTail(std::move(item));
    }
    // The index holds a path's entries by part index; the done catalogue gets them in
    // catalogue order.
    auto it = std::lower_bound(m_index.begin(), m_index.end(), hash,
                               [](const IndexKey& key, uint64_t wanted) { return key.hash < wanted; });
    std::vector<uint32_t> orders;
    for (; it != m_index.end() && it->hash == hash; ++it)
        if (SamePath(*m_catalogue.Items()[it->order], entry)) orders.push_back(it->order);
    std::sort(orders.begin(), orders.end());
    for (uint32_t order : orders) m_pDone->AddTail(CFileItem::Make(*m_catalogue.Items()[order]));
    m_doneHashes.insert(hash);
}

}  // namespace

int CFileManager::Extract(const std::string& tempFolder, const std::string& gameFolder,
                          CFileManager* done, gui::IProgressWindow* progress) {
    CExtraction extraction(*this, tempFolder, gameFolder, done, progress);
    return extraction.Run();
}

int CFileManager::CountFilesToExtract() const {
    int count = 0;
    for (const auto& item : Items())
        if (item->m_bDirectory == 0 && item->m_wPartIndex == 0) ++count;
    return count;
}
