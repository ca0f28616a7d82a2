// The process-wide objects of the engine. They are defined together so that their
// construction follows this order, and destruction the reverse.
#include "patch/Globals.h"

#include "formats/FileManager.h"
#include "net/FtpDownloader.h"
#include "net/HttpDownloader.h"
#include "patch/PatchLocations.h"

// Before the update manager (UpdateManagerInstance.cpp), whatever the link order.
__attribute__((init_priority(60000))) CFtpDownloader g_FtpDownloader;
__attribute__((init_priority(60000))) CHttpDownloader g_HttpDownloader;
__attribute__((init_priority(60000))) CFileManager g_ServerCatalogue;

std::string g_strModuleDir;
std::string g_strFixDir;
std::string g_strTempDir;
std::string g_strFtpRoot;
std::string g_strFtpFolder;
std::string g_strHttpCompressPath;
std::string g_strHttpDigestListPath;
std::string g_strHttpLauncherListPath;

std::string g_strFtpUrl;
std::string g_strFtpId;
std::string g_strFtpPassword;
std::string g_strServerIp;
std::string g_strServerPort;
std::string g_strHttpUrl;
std::vector<std::string> g_ServerIpEx;
