#pragma once
// The largest control file the launcher takes from a web server, by kind. A server that
// sends one without end (or states a larger length) fails that try at the cap, and the
// file fetched before stays in place; without a cap it would fill the disk.

#include <cstdint>

struct CControlFileLimits {
    static constexpr uint64_t kMiB = 1024 * 1024;
    // A region list: a few hundred bytes per region.
    uint64_t m_nServerList = 1 * kMiB;
    // The launcher's own files: two lines each.
    uint64_t m_nLauncherList = 1 * kMiB;
    // A catalogue of a million-file game takes about 200 MiB; the reader refuses more
    // objects than that anyway.
    uint64_t m_nCatalogue = 512 * kMiB;
    // A digest list of a million files takes about 100 MiB (32 digits and a path each).
    uint64_t m_nDigestList = 256 * kMiB;
};
