// orvix: starts the Skyvault launcher from the player's own game folder
// ($ORVIX_GAME_DIR, by default ~/Games/Skyvault), making the folder and copying the
// installed launcher and skin library into it on first run. Every argument is passed
// on to the launcher (for instance --repair).
#include "platform/os/PermissionBits.h"
#include "tools/starter/Starter.h"

int main(int argc, char** argv) {
    // The game folder and the copies it makes are the player's alone, whatever the umask.
    os::RestrictUmask();
    return starter::RunStarter(argc, argv);
}
