/*
 * Keeps one process-wide thread setting and resolves it to a count; a non-zero setting is used as
 * it stands, without the cap.
 */
#include "formats/CheckThreads.h"

#include <algorithm>
#include <atomic>

#include "platform/os/UsableCores.h"

namespace {

std::atomic<unsigned> g_nCheckThreads{0};

}  // namespace

void SetCheckThreads(unsigned threads) {
    g_nCheckThreads = threads;
}

unsigned GetCheckThreads() {
    return g_nCheckThreads;
}

unsigned CheckThreadCount() {
    // Read once, so that a change between the test and the return cannot yield 0.
    unsigned setting = g_nCheckThreads;
    if (setting) return setting;
    return std::min(os::UsableCores(), kMaxCheckThreads);
}
