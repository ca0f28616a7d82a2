#pragma once
// The permission bits of a file that a new version replaces by rename. Neither the
// catalogue nor the launcher list carries a mode, so the new file is given what an
// in-place rewrite would have left: the bits of the file it replaces, or for a file
// that did not exist those of a plain creation, 0666 less the umask, and 0777 less the
// umask when its content is a program (an ELF header or "#!"), so that a new game
// client can be started. Set-user-id, set-group-id and sticky bits are not carried
// over (an in-place rewrite clears the first two as well).

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace os {

// How many leading bytes StartsAsProgram looks at.
inline constexpr size_t kProgramMagicSize = 4;

// Whether a file beginning with `head` is a program: "\x7f" "ELF" or "#!".
bool StartsAsProgram(std::string_view head);

// The process's umask, read without changing it (other threads may be creating files).
mode_t CurrentUmask();

// Adds group and other write to the process's umask: whatever umask the launcher was
// started with, nothing it creates may be changed by another user.
void RestrictUmask();

// The bits of a plain creation of a file whose content begins with `head`, for a
// caller that knows 0777 less the umask (the bits of a file it created with mode 0777).
mode_t NewFileMode(std::string_view head, mode_t programBits);

// The bits for a new version of `target` (a local path) whose content begins with
// `head`.
mode_t ReplacementMode(const std::string& target, std::string_view head);
// The same, for a caller that knows 0777 less the umask already (the bits of a file it
// just created with mode 0777).
mode_t ReplacementMode(const std::string& target, std::string_view head, mode_t programBits);

// The bits for a new version of a program that must stay startable whatever its
// content: the target's bits when they let the owner run it, else those bits with the
// execute bits of a new program added.
mode_t ProgramReplacementMode(const std::string& target);

// Gives the file `fresh` (a local path) the bits of ReplacementMode(target, its first
// bytes). False when it cannot be read or changed.
bool SetReplacementMode(const std::string& fresh, const std::string& target);

}  // namespace os
