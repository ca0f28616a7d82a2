/*
 * Carries the build command from arguments to exit code: the parsed line becomes checked build
 * options, the builder runs on them, and a one-line summary is printed. Usage is settled in full
 * before the builder exists, so a bad argument ends the command before any build work. An option
 * left out stays as the options object set it, except the time, which becomes the current clock.
 */
#include <cinttypes>
#include <cstdio>
#include <ctime>

#include "tools/pack/ChunkCompressor.h"
#include "tools/pack/CommandLine.h"
#include "tools/pack/Commands.h"
#include "tools/pack/ExitCode.h"
#include "tools/pack/Interrupt.h"
#include "tools/pack/ProgressBar.h"
#include "tools/pack/ReleaseBuilder.h"
#include "tools/pack/Usage.h"

namespace pack {

int RunBuild(const Args& args) {
    const std::string command = "build";
    CCommandLine line;
    if (!line.Parse(args, {"package-size", "package-folder", "time", "level"}))
        return UsageError(command, line.Error());
    // Help is answered before the positionals are counted, so asking for it works without the two
    // folders.
    if (line.HelpRequested()) return PrintHelp(command);
    if (line.Positionals().size() != 2) return UsageError(command, "needs GAME_DIR and OUT_DIR");

    CBuildOptions options;
    options.m_strGameDir = FolderArg(line.Positionals()[0]);
    options.m_strOutDir = FolderArg(line.Positionals()[1]);
    if (auto size = line.Value("package-size")) {
        uint64_t value = 0;
        if (!ParseUnsigned(*size, CBuildOptions::kMaxPackageSize, value) ||
            value < CBuildOptions::kMinPackageSize)
            return UsageError(command, "--package-size takes a number of bytes from " +
                                           std::to_string(CBuildOptions::kMinPackageSize) + " to " +
                                           std::to_string(CBuildOptions::kMaxPackageSize));
        options.m_nPackageSize = static_cast<uint32_t>(value);
    }
    if (auto folder = line.Value("package-folder")) {
        if (!IsValidPackageFolder(*folder))
            return UsageError(command, "--package-folder takes one plain folder name");
        options.m_strPackageFolder = *folder;
    }
    if (auto level = line.Value("level")) {
        uint64_t value = 0;
        // The lowest level is 0, which digits alone cannot undercut, so the upper bound given to
        // the parser is the whole range check: 0 passes, 13 is refused.
        if (!ParseUnsigned(*level, CChunkCompressor::kMaxLevel, value))
            return UsageError(command, "--level takes a number from " +
                                           std::to_string(CChunkCompressor::kMinLevel) + " to " +
                                           std::to_string(CChunkCompressor::kMaxLevel));
        options.m_nLevel = static_cast<int>(value);
    }
    if (auto time = line.Value("time")) {
        uint64_t value = 0;
        if (!ParseUnsigned(*time, UINT32_MAX, value))
            return UsageError(command, "--time takes seconds since 1970, from 0 to 4294967295");
        options.m_nTime = static_cast<uint32_t>(value);
    } else {
        std::time_t now = std::time(nullptr);
        // std::time returns -1 when it has no clock to read; that becomes 0 instead of wrapping to
        // 4294967295.
        options.m_nTime = now > 0 ? static_cast<uint32_t>(now) : 0;
    }

    CInterruptGuard interrupt;
    options.m_pCancel = &CInterruptGuard::Flag();
    CProgressBar bar("build");
    CReleaseBuilder builder(options);
    bool ok = builder.Build(&bar);
    bar.Finish();
    // Warnings are printed before the result is looked at, so a failed build shows them too, ahead
    // of its error.
    for (const std::string& warning : builder.Warnings()) Warning(warning);
    if (!ok) return Failure(builder.Error());

    const CBuildSummary& s = builder.Summary();
    std::printf("%zu %s and %zu %s (%" PRIu64 " bytes) in %zu %s (%" PRIu64 " bytes)\n", s.m_nFiles,
                s.m_nFiles == 1 ? "file" : "files", s.m_nFolders,
                s.m_nFolders == 1 ? "folder" : "folders", s.m_nBytes, s.m_nPackages,
                s.m_nPackages == 1 ? "package" : "packages", s.m_nPackedBytes);
    return kExitSuccess;
}

}  // namespace pack
