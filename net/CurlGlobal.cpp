#include "net/CurlGlobal.h"

#include <curl/curl.h>

namespace net {

bool InitCurl() {
    // A function-local static runs once, even with concurrent first callers. libcurl is
    // never cleaned up: the downloaders are process-wide objects destroyed at exit.
    static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ok;
}

}  // namespace net
