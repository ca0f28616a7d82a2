#pragma once
// Help texts and the two ways a command ends in error.

#include <string>

namespace pack {

// The help of `command`, or of the tool as a whole for "" (null for an unknown one).
const char* HelpText(const std::string& command);

// "orvix-pack COMMAND: MESSAGE" and a pointer to the help on stderr; returns the usage
// exit code.
int UsageError(const std::string& command, const std::string& message);
// "orvix-pack: MESSAGE" on stderr; returns the failure exit code.
int Failure(const std::string& message);
void Warning(const std::string& message);

// Prints the command's help on stdout and returns success.
int PrintHelp(const std::string& command);

}  // namespace pack
