// The notice address from the server list: what becomes an address the web view may
// open, and what is refused before it gets there.
#include <gtest/gtest.h>

#include <string>

#include "ui/NoticeUrl.h"

namespace {

// One row of the table below: what the server list supplies and what MakeNoticeUrl must answer for
// it.
struct Case {
    const char* name;
    // Raw CP936 bytes, not UTF-8, as the rows with \xB9\xAB show; a std::string so that long rows
    // can be built with +.
    std::string notice;
    bool ok;
    std::string url;  // when ok
};

// Must stay defined above kCases: namespace-scope objects of one file are initialised in the order
// of their definitions, and a row reads this string while the table is built.
const std::string kLongPath(281, 'a');  // with the 19 bytes of "http://example.com/", 300

// The length limit counts bytes of the input, before conversion and encoding. In the cut row 19 +
// 239 = 258 bytes precede the pair \xB9\xAB, so \xB9 is byte 259 and stays while \xAB is dropped;
// the result, 258 + 9 characters, is longer than 259. Bare hosts matter beside the refused
// schemes: "localhost:8080/n?id=1" has a colon after its first word just as "about:blank" has, yet
// only the former is an address.
const Case kCases[] = {
    {"plain", "http://example.com/notice.html", true, "http://example.com/notice.html"},
    {"https, query and port", "https://example.com:8443/n?id=3&x=y", true,
     "https://example.com:8443/n?id=3&x=y"},
    {"scheme in capitals", "HTTP://example.com/", true, "http://example.com/"},
    {"spaces around and inside", "  http://example.com/a b.html  ", true,
     "http://example.com/a%20b.html"},
    // "公告" in CP936 becomes UTF-8, percent-encoded.
    {"CP936 bytes", "http://example.com/\xB9\xAB\xB8\xE6.html", true,
     "http://example.com/%E5%85%AC%E5%91%8A.html"},
    {"characters a URI never holds", "http://example.com/<a>\"|", true,
     "http://example.com/%3Ca%3E%22%7C"},
    {"escapes kept (normalised), a stray percent encoded", "http://example.com/%41%2F%zz%", true,
     "http://example.com/A%2F%25zz%25"},
    {"a second hash", "http://example.com/p#a#b", true, "http://example.com/p#a%23b"},
    {"300 characters: the first 259 are used", "http://example.com/" + kLongPath, true,
     "http://example.com/" + kLongPath.substr(0, 259 - 19)},
    // The cut splits a CP936 character: its lead byte becomes U+FFFD.
    {"cut inside a double-byte character",
     "http://example.com/" + std::string(239, 'a') + "\xB9\xAB", true,
     "http://example.com/" + std::string(239, 'a') + "%EF%BF%BD"},

    {"empty", "", false, ""},
    {"only spaces", "   ", false, ""},
    {"javascript", "javascript:alert(1)", false, ""},
    {"javascript in capitals", "JavaScript:alert(document.cookie)", false, ""},
    {"file", "file:///etc/passwd", false, ""},
    {"data", "data:text/html,<script>alert(1)</script>", false, ""},
    {"ftp", "ftp://example.com/notice.html", false, ""},
    {"bare host and path", "www.example.com/notice.html", true, "http://www.example.com/notice.html"},
    {"bare host, port and query", "localhost:8080/n?id=1", true, "http://localhost:8080/n?id=1"},
    {"bare host alone", "news.example.com", true, "http://news.example.com"},
    {"bare IPv6 host", "[::1]:8080/n", true, "http://[::1]:8080/n"},
    {"mailto", "mailto:player@example.com", false, ""},
    {"about", "about:blank", false, ""},
    {"scheme-relative", "//example.com/notice", false, ""},
    {"starts with a dash", "-x.example.com/", false, ""},
    {"no host", "http:///notice.html", false, ""},
    {"no authority", "http:notice.html", false, ""},
    {"backslashes instead of slashes", "http:\\\\example.com\\notice", false, ""},
    {"line feed inside", "http://example.com/\nhttp://evil.example/", false, ""},
    {"tab in the host", "http://exam\tple.com/", false, ""},
    {"NUL-free control byte", "http://example.com/\x01", false, ""},
    {"DEL", "http://example.com/\x7F", false, ""},
    {"bad port", "http://example.com:99999999/", false, ""},
};

TEST(NoticeUrlTest, ConvertsEncodesAndRefuses) {
    for (const Case& c : kCases) {
        // Both are fresh for each row, so no reason carries over. The "stale" text makes a refusal
        // that leaves the output untouched fail the check for an empty address.
        std::string url = "stale", why;
        const bool ok = MakeNoticeUrl(c.notice, &url, &why);
        // EXPECT, not ASSERT, so one failing row does not hide the rest; the reason printed tells
        // why a good address was refused.
        EXPECT_EQ(ok, c.ok) << c.name << ": " << why;
        // Branches on the expected answer, not the returned one, so a wrong answer also shows what
        // was left in the outputs.
        if (c.ok) {
            EXPECT_EQ(url, c.url) << c.name;
            EXPECT_TRUE(why.empty()) << c.name;
        } else {
            EXPECT_TRUE(url.empty()) << c.name;
            EXPECT_FALSE(why.empty()) << c.name << ": a refusal says why";
        }
    }
}

// What the notice view keeps as one origin: scheme, host and port, however written.
TEST(NoticeUrlTest, OriginOfAnAddress) {
    const struct {
        const char* url;
        // The port is written out even where the address omits it, 80 for http and 443 for https;
        // the host is in lower case, and user name and password are dropped.
        const char* origin;
    } kOrigins[] = {
        {"http://news.example/a/b?c#d", "http://news.example:80"},
        {"http://news.example:80/", "http://news.example:80"},
        {"HTTP://News.Example/", "http://news.example:80"},
        {"https://news.example/", "https://news.example:443"},
        {"http://news.example:8080/", "http://news.example:8080"},
        {"http://user:pw@news.example/", "http://news.example:80"},
        {"http://127.0.0.1:3000/x", "http://127.0.0.1:3000"},
        {"file:///etc/passwd", ""},
        {"about:blank", ""},
        {"data:text/html,x", ""},
        {"not an address", ""},
    };
    for (const auto& c : kOrigins) EXPECT_EQ(OriginOf(c.url), c.origin) << c.url;
}

}  // namespace
