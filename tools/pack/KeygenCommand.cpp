/*
 * Makes a new signing key, stores its private half in a file that must not exist yet and prints
 * the public half alone on stdout, where a script can capture it.
 */
#include <cstdio>

#include "tools/pack/CommandLine.h"
#include "tools/pack/Commands.h"
#include "tools/pack/ExitCode.h"
#include "tools/pack/SigningKey.h"
#include "tools/pack/Usage.h"

namespace pack {

int RunKeygen(const Args& args) {
    const std::string command = "keygen";
    CCommandLine line;
    if (!line.Parse(args, {"out"})) return UsageError(command, line.Error());
    if (line.HelpRequested()) return PrintHelp(command);
    if (!line.Positionals().empty()) return UsageError(command, "takes no positional arguments");
    auto out = line.Value("out");
    if (!out || out->empty()) return UsageError(command, "needs --out KEYFILE");

    CSigningKey key;
    std::string error;
    if (!key.Generate(error)) return Failure(error);
    // Read before the key file is written, so that a failure here leaves no file behind.
    const std::string publicKey = key.PublicKeyText();
    if (publicKey.empty()) return Failure("the new key's public half could not be read");
    if (!key.WriteNewFile(*out, error)) return Failure(error);
    std::printf("%s\n", publicKey.c_str());
    return kExitSuccess;
}

}  // namespace pack
