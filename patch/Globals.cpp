// The process-wide objects of the engine, built at program load before the update
// manager and destroyed after it (platform/os/InitOrder.h), in the order they are
// defined here.
#include "patch/Globals.h"

#include "formats/FileManager.h"
#include "net/FtpDownloader.h"
#include "net/HttpDownloader.h"
#include "patch/PatchLocations.h"
#include "platform/os/InitOrder.h"

ORVIX_INIT_ENGINE CFtpDownloader g_FtpDownloader;
ORVIX_INIT_ENGINE CHttpDownloader g_HttpDownloader;
ORVIX_INIT_ENGINE CFileManager g_ServerCatalogue;

ORVIX_INIT_ENGINE std::string g_strModuleDir;
ORVIX_INIT_ENGINE std::string g_strFixDir;
ORVIX_INIT_ENGINE std::string g_strTempDir;
ORVIX_INIT_ENGINE std::string g_strFtpRoot;
ORVIX_INIT_ENGINE std::string g_strFtpFolder;
ORVIX_INIT_ENGINE std::string g_strHttpCompressPath;
ORVIX_INIT_ENGINE std::string g_strHttpDigestListPath;
ORVIX_INIT_ENGINE std::string g_strHttpLauncherListPath;
ORVIX_INIT_ENGINE std::string g_strHttpManifestPath;
ORVIX_INIT_ENGINE std::string g_strHttpManifestSignaturePath;

ORVIX_INIT_ENGINE std::string g_strFtpUrl;
ORVIX_INIT_ENGINE std::string g_strFtpId;
ORVIX_INIT_ENGINE std::string g_strFtpPassword;
ORVIX_INIT_ENGINE std::string g_strServerIp;
ORVIX_INIT_ENGINE std::string g_strServerPort;
ORVIX_INIT_ENGINE std::string g_strHttpUrl;
ORVIX_INIT_ENGINE std::vector<std::string> g_ServerIpEx;
