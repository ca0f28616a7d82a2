#pragma once
// The process-wide objects of the patch engine, built at program load in this order
// (platform/os/InitOrder.h fixes it): the transfer objects, the server catalogue, the
// patch locations and launch values, and last the update manager, whose construction
// uses the others. They are destroyed in the opposite order, the update manager
// first; its worker was stopped and joined before (CUpdateManager::ShutDown).

class CFtpDownloader;
class CHttpDownloader;
class CFileManager;
class CUpdateManager;

extern CFtpDownloader g_FtpDownloader;
extern CHttpDownloader g_HttpDownloader;
extern CFileManager g_ServerCatalogue;
extern CUpdateManager g_UpdateManager;
