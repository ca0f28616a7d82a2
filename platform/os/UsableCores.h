#pragma once
// How many processors this process may run on: its affinity mask (taskset, a
// container's CPU set), not the machine's count, so that a pinned process does not
// start more busy threads than it has processors.

namespace os {

// At least 1.
unsigned UsableCores();

}  // namespace os
