// The launcher's update manager. Built last at program load, after every object its
// construction uses, and destroyed first at exit (platform/os/InitOrder.h). Its worker
// has been stopped and joined by then: the program's end calls ShutDown.
#include "patch/Globals.h"
#include "patch/UpdateManager.h"
#include "platform/os/InitOrder.h"

ORVIX_INIT_MANAGER CUpdateManager g_UpdateManager;
