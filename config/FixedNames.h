#pragma once
// The launcher's fixed file and folder names, each spelled exactly as the publisher's
// servers and the installed game use it (letter case included). Compile-time constants,
// so they exist before any object built at program load needs them.

namespace cfg {

// Names in the fix folder.
inline constexpr const char* g_strLocalCatalogueName = "_Compress.fix";  // the server's "Compress.fix"
inline constexpr const char* g_strVersionCheckName = "VersionCheck.vck";
inline constexpr const char* kLauncherListName = "OrvixVersionCheck.vck";
// A signed release's manifest and its signature, as the web server has them, and the
// highest release number installed so far.
inline constexpr const char* kManifestName = "Release.manifest";
inline constexpr const char* kManifestSignatureName = "Release.manifest.sig";
inline constexpr const char* kInstalledReleaseName = "Release.installed";
// What the last check learnt of each installed file (formats/DigestCache.h).
inline constexpr const char* kDigestCacheName = "Digest.cache";

// Names in the launcher folder.
inline constexpr const char* g_strTextListName = "textlist.mst";
inline constexpr const char* kConfigFile = "Config.ini";
inline constexpr const char* kConfigTempFile = "Config_temp.ini";
inline constexpr const char* kGameClient = "Skyvault.exe";
inline constexpr const char* kLauncherExe = "Orvix.exe";
inline constexpr const char* kSkinLibrary = "Interface.dll";
inline constexpr const char* kNewLauncherExe = "Orvix.exe_";
inline constexpr const char* kNewSkinLibrary = "Interface.dll_";
inline constexpr const char* kMovedLauncherExe = "TempOrvix.tmp";  // in the working folder
// The skin library a self-update replaced, kept until the new one has loaded once.
inline constexpr const char* kPreviousSkinLibrary = "Interface.dll.previous";

// The profile functions reach the configuration through the working folder.
inline constexpr const char* kConfigPath = "./Config.ini";
inline constexpr const char* kConfigTempPath = "./Config_temp.ini";

// Folders below the launcher folder (each gets its trailing "/" where it is formed).
inline constexpr const char* kFixFolder = "fix";
inline constexpr const char* kTempFolder = "_Temp";

// Paths on a region's web server, after HTTPURL + HttpPath.
inline constexpr const char* kRemoteConfig = "/Config.ini";
inline constexpr const char* kRemoteCatalogue = "/Compress.fix";
inline constexpr const char* kRemoteVersionCheck = "/VersionCheck.vck";
inline constexpr const char* kRemoteLauncherList = "/OrvexVersionCheck.vck";
inline constexpr const char* kRemoteManifest = "/Release.manifest";
inline constexpr const char* kRemoteManifestSignature = "/Release.manifest.sig";
// A signed server list's signature: its address with this appended.
inline constexpr const char* kSignatureSuffix = ".sig";

// The publisher's default server list, below ORVIX_PUBLISHER_URL.
inline constexpr const char* kDefaultServerListPath = "/skyvault_full/Config.ini";

// Title of the main window and name of the single-instance channel.
inline constexpr const char* kLauncherTitle = "Skyvault Launcher";

// The application's title: the caption of its message boxes (gui::SetAppTitle at start).
inline constexpr const char* kAppTitle = "Orvix";

}  // namespace cfg
