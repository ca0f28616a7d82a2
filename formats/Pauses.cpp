/*
 * Holds one process-wide pause in milliseconds, 100 until a caller sets another.
 */
#include "formats/Pauses.h"

#include <atomic>

namespace {

std::atomic<uint32_t> g_nComparePause{100};

}  // namespace

void SetComparePause(uint32_t milliseconds) {
    g_nComparePause = milliseconds;
}
uint32_t GetComparePause() {
    return g_nComparePause;
}
