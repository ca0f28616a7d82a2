// 'inspect' on catalogue and text table bytes written here by hand, field by field.

#include <gtest/gtest.h>

#include "formats/ClassRegistry.h"
#include "tests/formats/ArchiveBytes.h"
#include "tools/pack/Inspect.h"

namespace pack {
namespace {

using testing_support::CBytes;
using Json = nlohmann::ordered_json;

// The head of a full-form catalogue stamped 2007-08-21 00:00:00 UTC, one package, a
// folder entry and a file entry: CCompressItem takes class number 1, its object 2,
// CFileItem 3, so the second entry's tag is 03 80.
std::string WorkedCatalogue() {
    CBytes b;
    b.Raw("\x38").Raw("Morvane #$@(HKL! #!#(!# #!KJ Talsi 20050101 File Manager");
    // The length is passed because the bytes contain NULs, at which a plain literal would end.
    // Read as little-endian they give 0x00020000, the 131072 expected below.
    b.Raw(std::string("\x00\x00\x02\x00", 4));  // version 2.0
    b.Raw(std::string("\x00\x2B\xCA\x46", 4));  // 1187654400
    b.D(7);                                     // reserved
    // A length byte of 12 and twelve digits. The literal is split because "\x0C2" would be read as
    // one longer hex escape.
    b.Raw(
        "\x0C"
        "200708210000");
    // One package follows, and its class is named in full at its first use.
    b.W(1).NewClass("CCompressItem");
    b.D(1187654400).W(0).W(0).D(0).S("pack").S("pack1.fix");
    // The three times differ by one second, so a reader that swaps ctime, mtime and atime gives
    // other JSON. The byte 0x20 is the attribute 32.
    b.D(1187654400).D(1187654401).D(1187654402).D(2222).B(0x20).D(0).D(0);
    b.W(2).NewClass("CFileItem");
    // The leading 1 marks this entry as a folder; the file entry below has 0 there.
    b.D(1).D(0).W(0).W(0).D(0).D(0).D(0).D(0).S("").S("").S("").S("data");
    b.D(0).D(0).D(0).D(0).B(0x10).D(0).D(0).D(0);
    // The high bit says that the class was named before, and the low bits give its number 3, so no
    // class name is written here.
    b.W(0x8003);
    // Stored size 2200, full size 5000 and part length 2222 all differ, so mixing up two of these
    // fields is noticed.
    b.D(0).D(1187654400).W(0).W(0).D(2200).D(5000).D(2222).D(0).S("srv").S("pack1.fix");
    b.S("data\\").S("map01.dat");
    b.D(1100000000).D(1100000001).D(1100000002).D(5000).B(0x21).D(0).D(0).D(0);
    return b.Str();
}

TEST(Inspect, CatalogueShowsEveryField) {
    CClassRegistry::AfxClassInit();
    Json json;
    std::string error;
    ASSERT_TRUE(InspectBytes(WorkedCatalogue(), json, error)) << error;
    // Json is ordered_json, whose comparison also looks at the order of the keys.
    EXPECT_EQ(json, Json::parse(R"({
      "header": "Morvane #$@(HKL! #!#(!# #!KJ Talsi 20050101 File Manager",
      "version": 131072, "reserved": 7, "time": 1187654400,
      "packages": [
        {"folder": "pack", "name": "pack1.fix", "size": 2222, "attribute": 32,
         "ctime": 1187654400, "mtime": 1187654401, "atime": 1187654402}],
      "entries": [
        {"directory": 1, "folder": "", "name": "data", "package": "", "partIndex": 0,
         "moreParts": 0, "fileSize": 0, "storedSize": 0, "partLength": 0, "partOffset": 0,
         "serverFolder": "", "size": 0, "attribute": 16, "ctime": 0, "mtime": 0, "atime": 0},
        {"directory": 0, "folder": "data\\", "name": "map01.dat", "package": "pack1.fix",
         "partIndex": 0, "moreParts": 0, "fileSize": 5000, "storedSize": 2200,
         "partLength": 2222, "partOffset": 0, "serverFolder": "srv", "size": 5000,
         "attribute": 33, "ctime": 1100000000, "mtime": 1100000001, "atime": 1100000002}]
    })"));
}

TEST(Inspect, TextTableShowsTextsByKeyWithDialogFields) {
    CClassRegistry::AfxClassInit();
    CBytes b;
    b.S("ZtMsgList Table").D(2).W(2);
    // J is written before A, but the output is sorted by key. 312 comes out as major 3 and minor
    // 12 (3 * 100 + 12), and the text splits at its semicolons into date, title "N" and text "B".
    // The category 9 fits the letter J counted from A as 0.
    b.S("J00001_0").NewClass("CItemDialogList").D(312).D(1).D(0).S("2005-1-1;N;B");
    // C4 E3 is not valid UTF-8 and is shown as %C4%E3; the plain percent sign becomes %25 so that
    // the two cannot be confused.
    b.S("A00012_3").NewClass("CItemTextList").D(0).D(12).D(3).S("Hello \xC4\xE3 100%");
    Json json;
    std::string error;
    ASSERT_TRUE(InspectBytes(b.Str(), json, error)) << error;
    EXPECT_EQ(json, Json::parse(R"({
      "header": "ZtMsgList Table",
      "texts": [
        {"key": "A00012_3", "class": "CItemTextList", "category": 0, "number": 12,
         "index": 3, "text": "Hello %C4%E3 100%25"},
        {"key": "J00001_0", "class": "CItemDialogList", "category": 9, "number": 1,
         "index": 0, "text": "B", "year": 2005, "month": 1, "day": 1, "title": "N",
         "major": 3, "minor": 12}]
    })"));
}

TEST(Inspect, RefusesWhatItCannotRead) {
    CClassRegistry::AfxClassInit();
    std::string catalogue = WorkedCatalogue();
    struct Row {
        const char* what;
        std::string bytes;
        const char* error;
    };
    // The cut catalogue lacks just its last byte, and the cut text table ends after a key, where
    // its object should start.
    const Row rows[] = {
        {"empty", "", "neither a catalogue nor a text table"},
        {"other header", CBytes().S("Some Other File").D(0x20000).Str(),
         "neither a catalogue nor a text table"},
        {"cut catalogue", catalogue.substr(0, catalogue.size() - 1), "damaged catalogue"},
        {"cut text table", CBytes().S("ZtMsgList Table").D(1).W(1).S("A00000_0").Str(),
         "damaged text table"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Json json;
        std::string error;
        EXPECT_FALSE(InspectBytes(row.bytes, json, error));
        // rfind from position 0 gives 0 only when the error starts with the expected words;
        // details may follow them.
        EXPECT_EQ(error.rfind(row.error, 0), 0u) << error;
    }
}

}  // namespace
}  // namespace pack
