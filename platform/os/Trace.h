#pragma once
// The developer trace: what the launcher writes for its developers while it works
// ("Create Thread\n", a downloaded file's path, ...). Silent unless the environment
// has ORVIX_TRACE=1, when it goes to stderr; a test or a tool may install a sink of its
// own. What the player must know is a box, never only a trace.

#include <functional>
#include <string>

namespace os {

using TraceSink = std::function<void(const std::string&)>;

// Writes one trace text as given (the caller supplies any "\n"). Thread-safe.
void OutputDebugString(const std::string& text);

// Formats like printf, then traces the result.
void TraceF(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Replaces the sink and returns the previous one; an empty sink restores the default
// (stderr with ORVIX_TRACE=1, nothing otherwise).
TraceSink SetTraceSink(TraceSink sink);

}  // namespace os
