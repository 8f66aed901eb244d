#pragma once
// A whole file replaced at once: the text goes to a temporary file beside
// the target, which is then renamed over it, so a crash or a second
// process writing the same file leaves either the old or the new text,
// never a mixture.
#include <string>

namespace platform {

// Whether the text must be on the disk before the file is replaced: what a
// crash may cost. A cache whose reader checks what it reads can skip the
// wait.
enum class Durability { kSynced, kUnsynced };

// Creates the missing folders of `path` (private to the user), then writes.
// False when any step fails; the temporary file is then removed.
bool WriteAtomically(const std::string& path, const std::string& text, Durability durability = Durability::kSynced);

}  // namespace platform
