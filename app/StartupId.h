#pragma once
// The start-up id that a second launcher hands to the first one, so that the window
// manager's focus-stealing prevention lets the first one come forward: the id of the
// desktop's start-up notification when there is one, else a time stamp of the X server
// in the start-up id form ("_TIME<ms>").

#include <gtk/gtk.h>

#include <string>

// For the launcher that hands over; "" when there is nothing to give.
std::string StartupIdForHandOver();

// For the first launcher: presents `window` as the asking launcher's start-up.
void PresentWithStartupId(GtkWidget* window, const std::string& id);
