#pragma once
// The world of one row of a whole-job fault table: a game folder of its own with the
// earlier version installed, a region web server of its own whose server list names it,
// and a patch server tree of its own on the publisher's FTP server, so that rows run
// side by side without seeing each other's faults.

#include <atomic>
#include <memory>
#include <string>

#include "tests/net/ScriptedFtp.h"
#include "tests/patch/FaultyWeb.h"
#include "tests/patch/PrivateMounts.h"
#include "tests/patch/Publisher.h"
#include "tests/support/TempDir.h"

namespace testing_support {

// A small game release, its map spanning several packages; the same with another salt
// is the earlier version.
void WriteGameRelease(const std::string& root, const std::string& salt);
// What every fault table starts from: the release (salt "v2") in `release`, published
// with the launcher's files, and the earlier version's tree in `earlier`.
void PublishSampleRelease(CPublisher& publisher, const std::string& release, const std::string& earlier);
// Whether every regular file of `release` lies under `game` with the same bytes.
bool SameTree(const std::string& release, const std::string& game, std::string* differs = nullptr);

struct CRowOptions {
    // The game folder lies on a folder of its own below the row's folder (to mount a
    // small disk there before the game is installed); empty: directly below it.
    std::string diskFolder;
    // No Config.ini yet: start-up fetches the publisher's default list first.
    bool firstStart = false;
    // The patch server's address; the publisher's (127.0.0.1) unless given.
    std::string ftpHost = "127.0.0.1";
};

class CRowWorld {
public:
    // `id` names the row's tree on the publisher's FTP server.
    CRowWorld(CPublisher& publisher, int id, const CRowOptions& options = {});
    // Installs the earlier version (salt "v1") with the launcher's files and a stand-in
    // game client, copies the publisher's patch tree to the row's, and puts the row's
    // server list (version "2.0") on its web server.
    void Install();

    const std::string& Game() const { return m_strGame; }
    // The folder the game folder lies in (the row's own, or its disk).
    std::string Base() const;
    // The row's tree on the patch server, as a local folder ("…/rowN/patch/").
    const std::string& FtpTree() const { return m_strFtpTree; }
    // The path of that tree on the patch server ("rowN/patch/").
    std::string FtpPath() const { return "row" + std::to_string(m_nId) + "/patch"; }
    // The package files of the release, by name, in name order.
    std::vector<std::string> Packages() const;

    CFaultyWeb& Web() { return m_web; }
    const std::string& FtpHost() const { return m_options.ftpHost; }
    // The server list the region's web server and the publisher serve for this row.
    std::string ServerList(const std::string& ver) const;
    // Installs the Config.ini of an earlier start (version "1.0").
    void WriteInstalledConfig();

    CTempDir& Dir() { return m_dir; }
    CPublisher& Publisher() { return m_publisher; }

private:
    CPublisher& m_publisher;
    int m_nId;
    CRowOptions m_options;
    CTempDir m_dir;
    std::string m_strGame;
    std::string m_strFtpTree;
    CFaultyWeb m_web;
};

// A row's world with what its fault needs beside it while it runs. Members go in the
// opposite order: the servers first, then the mounts, the folders last.
struct CRowState {
    CRowState(CPublisher& publisher, int id, const CRowOptions& options)
        : world(publisher, id, options) {}

    // A scripted patch server at the row's address, port 21, over the publisher's FTP
    // root (`script.root` is set here), whose fault strikes `strikes` times; the row's
    // clear ends it with EndScriptedFault.
    void StartScriptedPatchServer(CFtpScript script, int strikes);
    void EndScriptedFault() { *ftpFaults = 0; }
    // The release's first package damaged on the patch server (64 bytes in its middle
    // flipped), and put right again.
    void DamageFirstPackage();
    void RepairFirstPackage();

    CRowWorld world;
    std::unique_ptr<CSmallDisk> disk;
    std::unique_ptr<CReadOnlyMount> readOnly;
    std::shared_ptr<std::atomic<int>> ftpFaults;  // the scripted patch server's strikes left
    std::unique_ptr<CFaultPeer> ftp;
    std::string publisher;  // the publisher's address for the runs; the row's web server if empty
    std::string note;       // what the row measured beside the runs, for the tables
};

}  // namespace testing_support
