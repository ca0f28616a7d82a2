#pragma once
// The patch locations and launch values that the update job reads. The locations are
// computed by CUpdateManager::SetupPatchLocations from the launcher's folder and
// Config.ini; the launch values are copied from the chosen region by SetLaunchServer.
// The UI thread writes them before it starts a worker; the worker only reads them
// (and recomputes the locations at the start of each job, before it uses them).

#include <string>
#include <vector>

// Locations. Local folders end with "/".
extern std::string g_strModuleDir;             // the launcher's folder: the game folder
extern std::string g_strFixDir;                // g_strModuleDir + "fix/"
extern std::string g_strTempDir;               // g_strModuleDir + "_Temp/"
extern std::string g_strFtpRoot;               // FtpPath + "/"
extern std::string g_strFtpFolder;             // FtpPath with "\" turned into "/"
extern std::string g_strHttpCompressPath;      // HttpPath + "/Compress.fix"
extern std::string g_strHttpDigestListPath;    // HttpPath + "/VersionCheck.vck"
extern std::string g_strHttpLauncherListPath;  // HttpPath + "/OrvexVersionCheck.vck"
extern std::string g_strHttpManifestPath;      // HttpPath + "/Release.manifest"
extern std::string g_strHttpManifestSignaturePath;  // HttpPath + "/Release.manifest.sig"

// Launch values of the region being started.
extern std::string g_strFtpUrl;
extern std::string g_strFtpId;
extern std::string g_strFtpPassword;  // never traced, shown or written anywhere
extern std::string g_strServerIp;
extern std::string g_strServerPort;
extern std::string g_strHttpUrl;
extern std::vector<std::string> g_ServerIpEx;
