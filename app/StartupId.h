#pragma once
// The start-up id that a second launcher hands to the first one, so that the window
// manager's focus-stealing prevention lets the first one come forward: the id of the
// desktop's start-up notification when there is one, else a time stamp of the X server
// in the start-up id form ("_TIME<ms>").

#include <gtk/gtk.h>

#include <cstdint>
#include <string>

// For the launcher that hands over; "" when there is nothing to give.
std::string StartupIdForHandOver();

// The time stamp of a start-up id ("..._TIME<ms>"), 0 when it carries none.
uint32_t StartupIdTime(const std::string& id);

// For the first launcher: presents `window` as the asking launcher's start-up, with the
// id's time stamp, else the X server's current time, never 0.
void PresentWithStartupId(GtkWidget* window, const std::string& id);
