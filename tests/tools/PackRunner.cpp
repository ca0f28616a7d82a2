/*
 * Puts the path of the built binary before the arguments and passes them to RunProgram.
 */
#include "tests/tools/PackRunner.h"

namespace tools_test {

CRunResult RunPack(const std::vector<std::string>& args) {
    std::vector<std::string> argv{ORVIX_PACK_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return testing_support::RunProgram(argv);
}

}  // namespace tools_test
