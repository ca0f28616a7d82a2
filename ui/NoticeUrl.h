#pragma once
// The notice page's address comes from the server list: bytes in the publisher's code
// page that nobody checked. Before the web view sees it, it becomes a UTF-8 address
// with everything that needs it percent-encoded, and only an http or https address
// with a host passes.

#include <cstddef>
#include <string>

// The most of the address that is used: the server list reads it into a 260-byte buffer.
inline constexpr size_t kNoticeAddressMax = 259;

// The address to open for `notice` (cut to kNoticeAddressMax bytes, converted from the
// code page, spaces at either end dropped, percent-encoded where needed); false with
// the reason in `why` when it is not an http or https address.
bool MakeNoticeUrl(const std::string& notice, std::string* url, std::string* why);

// The origin of `url` as "scheme://host:port" (scheme and host in lower case, the
// scheme's default port filled in), or empty for an address without one (file, data,
// about:blank): such an address shares no origin with any other.
std::string OriginOf(const std::string& url);
