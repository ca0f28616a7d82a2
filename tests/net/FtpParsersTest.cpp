// The parsers of FTP server answers and the remote path helpers.

#include <gtest/gtest.h>

#include "net/FtpListing.h"
#include "net/FtpReply.h"
#include "net/FtpServerText.h"

namespace {

using net::CFtpListEntry;

// Each row is one listing line with the entry it must give. A row with ok false checks only the
// return value, as the loop goes on before it reads the fields.
TEST(FtpListingTest, ParsesUnixAndDosLines) {
    struct Row {
        const char* line;
        bool ok;
        const char* name;
        uint64_t size;
        bool folder;
    };
    // The accepted rows fix these rules: a trailing CR LF is not part of the name, the group
    // column may be missing, doubled spaces inside a name stay, and a link's name ends before " ->
    // ". The size 4294967296 is 2 to the power of 32, one more than 32 bits can hold, so it shows
    // that the size is kept in 64 bits.
    const Row rows[] = {
        {"-rw-r--r--    1 0          0               20000 Dec 18 12:38 f.bin\r\n", true, "f.bin",
         20000, false},
        {"-rw-r--r-- 1 owner group 5 Jan  1  2024 two  spaces.pak", true, "two  spaces.pak", 5,
         false},
        {"-rw-r--r-- 1 ftp 123 Mar 03 09:00 nogroup.pak", true, "nogroup.pak", 123, false},
        {"drwxr-xr-x 2 0 0 4096 Dec 18 12:38 pub", true, "pub", 4096, true},
        {"lrwxrwxrwx 1 0 0 9 Dec 18 12:38 link.pak -> DATA01.PAK", true, "link.pak", 9, false},
        {"-rw-r--r-- 1 0 0 4294967296 Dec 18 12:38 huge.pak", true, "huge.pak", 4294967296ull,
         false},
        {"12-18-24  12:38PM                20000 F.BIN", true, "F.BIN", 20000, false},
        {"12-18-24  12:38PM       <DIR>          Sub Folder", true, "Sub Folder", 0, true},
        {"total 12", false, "", 0, false},
        {"", false, "", 0, false},
        {"drwxr-xr-x 2 0 0 4096 Dec 18 12:38 .", false, "", 0, false},
        {"-rw-r--r-- 1 0 0 99999999999999999999999 Dec 18 12:38 overflow", false, "", 0, false},
        {"-rw-r--r-- 1 0 0 12 Foo 18 12:38 nomonth", false, "", 0, false},
        {"-rw-r--r-- 1 0 0 12 Dec 18 12:38 ", false, "", 0, false},
        {"?rw-r--r-- 1 0 0 12 Dec 18 12:38 odd", false, "", 0, false},
    };
    for (const Row& row : rows) {
        CFtpListEntry entry;
        ASSERT_EQ(net::ParseFtpListLine(row.line, entry), row.ok) << row.line;
        if (!row.ok) continue;
        EXPECT_EQ(entry.m_strName, row.name) << row.line;
        EXPECT_EQ(entry.m_nSize, row.size) << row.line;
        EXPECT_EQ(entry.m_bFolder, row.folder) << row.line;
    }
    CFtpListEntry entry;
    EXPECT_FALSE(net::ParseFtpListLine(std::string(net::kMaxListLine + 1, 'x'), entry));
}

// A hyphen after the code means that more lines follow, so "230-Welcome" gives m_bLast false. A
// space or the end of the line after the code marks the last line, as for "226".
TEST(FtpReplyTest, ParsesReplyCodes) {
    struct Row {
        const char* line;
        bool ok;
        int code;
        bool last;
    };
    const Row rows[] = {
        {"150 Opening data connection\r\n", true, 150, true},
        {"230-Welcome", true, 230, false},
        {"226", true, 226, true},
        {"Content-Length: 5\r\n", false, 0, false},
        {"099 too low", false, 0, false},
        {"6xx", false, 0, false},
        {"15", false, 0, false},
        {"150x", false, 0, false},
    };
    for (const Row& row : rows) {
        net::CFtpReplyLine reply;
        ASSERT_EQ(net::ParseFtpReplyLine(row.line, reply), row.ok) << row.line;
        if (!row.ok) continue;
        EXPECT_EQ(reply.m_nCode, row.code) << row.line;
        EXPECT_EQ(reply.m_bLast, row.last) << row.line;
    }
}

TEST(FtpServerTextTest, SplitsHostAndStartFolder) {
    struct Row {
        const char* text;
        const char* host;
        const char* start;
    };
    // No folder: paths resolve from the folder the login lands in.
    const Row rows[] = {
        {"H/pub/game", "H", "pub/game"},
        {"H", "H", ""},
        {"/H", "/H", ""},
        {"H/", "H", ""},
        // A ':' makes an IPv6 address, bracketed for the address; there is no port syntax,
        // so "H:21" becomes a host that no address can name.
        {"::1", "[::1]", ""},
        {"::1/pub/game", "[::1]", "pub/game"},
        {"[::1]/pub", "[::1]", "pub"},
        {"fd00::2:1", "[fd00::2:1]", ""},
        {"H:21", "[H:21]", ""},
    };
    for (const Row& row : rows) {
        const net::CFtpServerText t = net::SplitServerText(row.text);
        EXPECT_EQ(t.m_strHost, row.host) << row.text;
        EXPECT_EQ(t.m_strStartFolder, row.start) << row.text;
    }
}

TEST(FtpServerTextTest, ResolvesAndEncodesRemotePaths) {
    struct Row {
        const char* start;
        const char* remote;
        const char* resolved;
        const char* encoded;
    };
    const Row rows[] = {
        {"/", "patch/live/DATA01.PAK", "/patch/live/DATA01.PAK", "/%2Fpatch/live/DATA01.PAK"},
        {"pub/game", "sub/a b.pak", "pub/game/sub/a b.pak", "/pub/game/sub/a%20b.pak"},
        {"pub/game", "/abs/x", "/abs/x", "/%2Fabs/x"},
        {"", "x%y?#", "x%y?#", "/x%25y%3F%23"},
        {"pub", "", "pub/", "/pub/"},
        {"", "patch/pkg/x", "patch/pkg/x", "/patch/pkg/x"},  // from the login folder
    };
    for (const Row& row : rows) {
        const std::string resolved = net::ResolveRemotePath(row.start, row.remote);
        EXPECT_EQ(resolved, row.resolved) << row.start << " " << row.remote;
        EXPECT_EQ(net::EncodeFtpUrlPath(resolved), row.encoded) << resolved;
    }
    EXPECT_TRUE(net::HasControlBytes("a\r\nDELE b"));
    EXPECT_FALSE(net::HasControlBytes("data/ui.cfg"));
}

}  // namespace
