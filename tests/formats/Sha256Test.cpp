#include <gtest/gtest.h>

#include <string>

#include "formats/BackgroundSha256.h"
#include "formats/Sha256.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::CTempDir;
using testing_support::WriteText;

struct Vector {
    std::string input;
    const char* digest;
};

// FIPS 180-2's examples: the empty text, "abc" and a million 'a'.
const Vector kVectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(Sha256Test, KnownVectorsWholeInPiecesAndFromFiles) {
    CTempDir dir;
    CSha256 reused;  // FinalHex starts the next digest: one object serves every row
    for (const Vector& v : kVectors) {
        SCOPED_TRACE(v.input.substr(0, 8) + " (" + std::to_string(v.input.size()) + " bytes)");
        reused.Update(v.input.data(), v.input.size());
        EXPECT_EQ(reused.Bytes(), v.input.size());
        EXPECT_EQ(reused.FinalHex(), v.digest);
        EXPECT_EQ(reused.Bytes(), 0u);

        // Odd pieces cross the 64-byte block edge at changing offsets.
        CSha256 pieces;
        for (size_t i = 0; i < v.input.size(); i += 997)
            pieces.Update(v.input.data() + i, std::min<size_t>(997, v.input.size() - i));
        EXPECT_EQ(pieces.FinalHex(), v.digest);

        const std::string path = dir / "input";
        WriteText(path, v.input);
        uint64_t size = 12345;
        EXPECT_EQ(GetFileSha256(path, &size), v.digest);
        EXPECT_EQ(size, v.input.size());
    }
}

// The hasher on its own thread gives the same digests, whatever the pieces: smaller
// than a slot, across slot edges, and more than all slots hold at once (the caller then
// waits for the hasher). One object serves digest after digest.
TEST(Sha256Test, BackgroundHasherGivesTheSameDigestsWhateverThePieces) {
    std::string large(5 * CBackgroundSha256::kSlots * CBackgroundSha256::kSlotBytes + 12345, '\0');
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 2654435761u >> 13);
    CSha256 reference;
    reference.Update(large.data(), large.size());
    const std::string largeDigest = reference.FinalHex();
    CBackgroundSha256 hasher;
    for (const Vector& v : kVectors) {
        hasher.Update(v.input.data(), v.input.size());
        EXPECT_EQ(hasher.Bytes(), v.input.size());
        EXPECT_EQ(hasher.FinalHex(), v.digest);
    }
    for (size_t piece : {size_t{1}, size_t{8196}, CBackgroundSha256::kSlotBytes, size_t{1} << 22}) {
        SCOPED_TRACE(piece);
        for (size_t i = 0; i < large.size(); i += piece)
            hasher.Update(large.data() + i, std::min(piece, large.size() - i));
        EXPECT_EQ(hasher.FinalHex(), largeDigest);
    }
    EXPECT_EQ(hasher.FinalHex(), kVectors[0].digest);  // nothing since the last one
}

TEST(Sha256Test, AFileThatCannotBeReadHasNoDigest) {
    CTempDir dir;
    EXPECT_EQ(GetFileSha256(dir / "missing"), "");
    EXPECT_EQ(GetFileSha256(dir.Path()), "");  // a folder
}

}  // namespace
