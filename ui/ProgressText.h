#pragma once
// The progress dialog's line of figures under its status text, in UTF-8:
// "34.1 MB of 120.5 MB · 11.2 MB/s · about 8 s left" while packages arrive, and
// "1,204 of 5,952 files" while the installation is checked.

#include <cstdint>
#include <optional>
#include <string>

// 512 B, 12.0 KB, 34.1 MB, 1.2 GB (units of 1024).
std::string FormatBytes(uint64_t bytes);
// 5,952
std::string FormatCount(uint64_t count);
// "about 8 s left", "about 3 min left", "about 1 h 5 min left"
std::string FormatTimeLeft(double seconds);

std::string BytesLine(uint64_t done, uint64_t total, std::optional<double> bytesPerSecond,
                      std::optional<double> secondsLeft);
std::string FilesLine(uint64_t done, uint64_t total);
