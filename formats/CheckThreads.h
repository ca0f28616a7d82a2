#pragma once
// How many threads the comparison hashes installed files on. 0, the default, takes one
// per processor this process may use, at most kMaxCheckThreads (past that the page
// cache and the disk, not the digests, set the pace); 1 hashes each file in turn on
// the comparing thread. Tests and benchmarks set it; safe to change from any thread,
// a comparison reads it once when it starts.

constexpr unsigned kMaxCheckThreads = 8;

void SetCheckThreads(unsigned threads);
unsigned GetCheckThreads();
// The number a comparison started now uses: the setting, or the automatic choice.
unsigned CheckThreadCount();
