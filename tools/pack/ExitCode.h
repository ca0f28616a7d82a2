#pragma once
// The tool's exit codes, the same for every command.

namespace pack {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // the work could not be done
inline constexpr int kExitUsage = 2;    // the command line was wrong

}  // namespace pack
