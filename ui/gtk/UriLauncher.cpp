/*
 * Filters addresses by scheme, then passes them to the installed launcher or, when that is empty,
 * to GIO's default handler for the address.
 */
#include "ui/gtk/UriLauncher.h"

#include <gio/gio.h>

#include <utility>

#include "platform/os/Trace.h"

namespace {

bool LaunchDefault(const std::string& uri) {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return true;
    os::OutputDebugString(std::string("no browser for the address: ") + (error ? error->message : "") + "\n");
    g_clear_error(&error);
    return false;
}

UriLauncher& Launcher() {
    static UriLauncher launcher;
    return launcher;
}

}  // namespace

UriLauncher SetUriLauncher(UriLauncher launcher) { return std::exchange(Launcher(), std::move(launcher)); }

bool OpenInUserBrowser(const std::string& uri) {
    // Null when the text has no valid scheme, so "page.html" is refused; "HTTPS:" passes because
    // the comparison sees "https". g_free accepts the null.
    char* scheme = g_uri_parse_scheme(uri.c_str());  // lower case
    const bool web = scheme && (std::string(scheme) == "http" || std::string(scheme) == "https");
    g_free(scheme);
    if (!web) {
        os::OutputDebugString("address not opened outside: not http or https\n");
        return false;
    }
    return Launcher() ? Launcher()(uri) : LaunchDefault(uri);
}
