// orvix-pack: the publisher's release builder and inspector.

#include <cstdio>

#include "formats/ClassRegistry.h"
#include "tools/pack/Commands.h"
#include "tools/pack/ExitCode.h"

int main(int argc, char** argv) {
    CClassRegistry::AfxClassInit();
    pack::Args args(argv + 1, argv + argc);
    int code = pack::RunTool(args);
    // Output that did not reach its destination (a full disk, a closed pipe) is a failure.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "orvix-pack: cannot write the output\n");
        return pack::kExitFailure;
    }
    return code;
}
