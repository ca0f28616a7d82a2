// "Orvix.exe": the launcher a player runs.
#include "app/LauncherApp.h"

int main(int argc, char** argv) { return theApp.Run(argc, argv); }
