#pragma once
// The tool's commands. Each takes the arguments after its name and returns the exit
// code; RunTool picks the command from the first argument.

#include <string>
#include <vector>

namespace pack {

using Args = std::vector<std::string>;

int RunBuild(const Args& args);
int RunLauncherList(const Args& args);
int RunInspect(const Args& args);
int RunCompare(const Args& args);
int RunUnpack(const Args& args);
int RunDigest(const Args& args);
int RunKeygen(const Args& args);
int RunSign(const Args& args);
int RunVerify(const Args& args);

int RunTool(const Args& args);

// A folder argument with the trailing "/" that the formats code expects.
std::string FolderArg(std::string path);

}  // namespace pack
