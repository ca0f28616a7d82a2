#pragma once
// Runs the built orvix-pack binary with arguments (no shell) and collects its exit
// code, stdout and stderr.

#include <string>
#include <vector>

#include "tests/support/ProgramRun.h"

namespace tools_test {

using testing_support::CRunResult;

CRunResult RunPack(const std::vector<std::string>& args);

}  // namespace tools_test
