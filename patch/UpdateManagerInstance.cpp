// The launcher's update manager. Built after the engine's other process-wide objects
// (their initialisation runs first) and destroyed before them, so that a worker it
// still runs at exit is stopped and joined while everything it uses exists.
#include "patch/Globals.h"
#include "patch/UpdateManager.h"

__attribute__((init_priority(61000))) CUpdateManager g_UpdateManager;
