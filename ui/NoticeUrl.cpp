#include "ui/NoticeUrl.h"

#include <glib.h>

#include <memory>

#include "platform/gui/TextConvert.h"

namespace {

bool IsHex(char c) {
    return g_ascii_isxdigit(c) != 0;
}

// What a URI may not hold as it is: space, bytes above ASCII, the characters that
// RFC 3986 never allows, a "%" that starts no escape and every "#" after the first.
std::string PercentEncode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    bool fragment = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        bool encode = c <= 0x20 || c >= 0x7F;
        switch (c) {
            case '"':
            case '<':
            case '>':
            case '\\':
            case '^':
            case '`':
            case '{':
            case '|':
            case '}':
                encode = true;
                break;
            case '%':
                encode = i + 2 >= text.size() || !IsHex(text[i + 1]) || !IsHex(text[i + 2]);
                break;
            case '#':
                encode = fragment;
                fragment = true;
                break;
            default:
                break;
        }
        if (encode) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// "www.example.com/notice" or "localhost:8080": a host (letters, digits, '.' and '-', or
// an IPv6 address in brackets), an optional numeric port, then nothing or a path, query
// or fragment. Whatever has a scheme of its own ("javascript:", "mailto:x@y", "data:t/h")
// fails this, since a port is digits only.
bool IsBareHostAddress(const std::string& text) {
    if (text.find("://") != std::string::npos) return false;
    const size_t end = text.find_first_of("/?#");
    const std::string authority = text.substr(0, end);
    size_t i = 0;
    if (!authority.empty() && authority[0] == '[') {
        i = authority.find(']');
        if (i == std::string::npos || i == 1) return false;
        for (size_t k = 1; k < i; ++k)
            if (!g_ascii_isxdigit(authority[k]) && authority[k] != ':' && authority[k] != '.')
                return false;
        ++i;
    } else {
        if (authority.empty() || !g_ascii_isalnum(authority[0])) return false;
        while (i < authority.size() &&
               (g_ascii_isalnum(authority[i]) || authority[i] == '.' || authority[i] == '-'))
            ++i;
    }
    if (i == authority.size()) return true;
    if (authority[i] != ':' || i + 1 == authority.size()) return false;
    for (size_t k = i + 1; k < authority.size(); ++k)
        if (!g_ascii_isdigit(authority[k])) return false;
    return true;
}

struct UriUnref {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};
struct Free {
    void operator()(char* p) const { g_free(p); }
};

}  // namespace

bool MakeNoticeUrl(const std::string& notice, std::string* url, std::string* why) {
    url->clear();
    why->clear();
    std::string text = gui::ToUtf8(notice.substr(0, kNoticeAddressMax));
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        *why = "empty address";
        return false;
    }
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    // A control character has no business in an address, and hiding one is a trick.
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            *why = "control character in the address";
            return false;
        }
    // An address typed without its scheme is a web address, as a browser takes it.
    if (IsBareHostAddress(text)) text = "http://" + text;
    const std::string encoded = PercentEncode(text);

    GError* error = nullptr;
    std::unique_ptr<GUri, UriUnref> uri(g_uri_parse(encoded.c_str(), G_URI_FLAGS_ENCODED, &error));
    if (!uri) {
        *why = std::string("not an address: ") + (error ? error->message : "");
        g_clear_error(&error);
        return false;
    }
    const std::string scheme = g_uri_get_scheme(uri.get());
    if (scheme != "http" && scheme != "https") {
        *why = "scheme " + scheme + " is not http or https";
        return false;
    }
    const char* host = g_uri_get_host(uri.get());
    if (!host || !*host) {
        *why = "no host";
        return false;
    }
    std::unique_ptr<char, Free> out(g_uri_to_string(uri.get()));
    *url = out.get();
    return true;
}

std::string OriginOf(const std::string& url) {
    std::unique_ptr<GUri, UriUnref> uri(g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr));
    if (!uri) return "";
    const std::string scheme = g_uri_get_scheme(uri.get());
    const char* host = g_uri_get_host(uri.get());
    if ((scheme != "http" && scheme != "https") || !host || !*host) return "";
    int port = g_uri_get_port(uri.get());
    if (port < 0) port = scheme == "https" ? 443 : 80;
    std::unique_ptr<char, Free> lower(g_ascii_strdown(host, -1));
    return scheme + "://" + lower.get() + ":" + std::to_string(port);
}
