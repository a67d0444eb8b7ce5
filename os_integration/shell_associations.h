// The file manager's context-menu verbs of ".cat" and ".bmp" files, kept in
// line with three options at every close of the window: under
// HKEY_CLASSES_ROOT, an extension key names a file type, whose "shell" key
// holds one key per verb with its caption and, below it, its "command".
#pragma once

#include <string>

#include "os_integration/options.h"
#include "os_integration/registry.h"
#include "os_integration/settings.h"

namespace pixloom {

// Adds the verbs whose option is on ("Convert to Bmp" for ".cat" files; the
// six "Convert to picture N" and "Open with Pixloom" for ".bmp" files),
// removes those whose option is off, and points ".bmp" at the file type
// "Bitmap" (a copy of the type it named before, when there was one). The
// commands run `program` (its full path, in double quotes) with the command
// line's forms. The first write that fails ends it; what was done before it
// stays done. The store is committed either way. Fails when a write or the
// commit failed; the caller shows the box "Can't acces registry.".
RegistryResult UpdateShellAssociations(RegistryAccess& registry, const Options& options,
                                       const std::string& program);

}  // namespace pixloom
