#pragma once
// The developer trace: what the launcher writes for its developers while it works
// ("Create Thread\n", a downloaded file's path, ...). Goes to stderr unless a test
// or a tool installs a sink of its own.

#include <functional>
#include <string>

namespace os {

using TraceSink = std::function<void(const std::string&)>;

// Writes one trace text as given (the caller supplies any "\n"). Thread-safe.
void OutputDebugString(const std::string& text);

// Formats like printf, then traces the result.
void TraceF(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Replaces the sink and returns the previous one; an empty sink restores stderr.
TraceSink SetTraceSink(TraceSink sink);

}  // namespace os
