#pragma once
// Addresses that leave the notice page (a link the player clicked, a new window the
// page asked for) open in the player's own browser through the desktop's default
// handler for the address, never through a shell. Only http and https addresses go;
// tests replace the launcher to see what would have been opened.

#include <functional>
#include <string>

// Opens an address; true when it was handed over.
using UriLauncher = std::function<bool(const std::string& uri)>;

// Installs `launcher` (empty: the desktop's handler) and returns the previous one.
UriLauncher SetUriLauncher(UriLauncher launcher);

// Hands `uri` to the launcher when it is an http or https address; false otherwise
// or when the launcher failed.
bool OpenInUserBrowser(const std::string& uri);
