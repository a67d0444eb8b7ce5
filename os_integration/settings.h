// Loading the options when the window is created and storing them when it
// closes, in the options key HKEY_LOCAL_MACHINE\Software\Varnholt\Pixloom.
#pragma once

#include <string_view>

#include "core/result.h"
#include "os_integration/options.h"
#include "os_integration/registry.h"

namespace pixloom {

inline constexpr std::string_view kOptionsKey = "\\Software\\Varnholt\\Pixloom";
// What holds the options: the setup page's controls and LastDir.
class OptionHolders {
 public:
  virtual ~OptionHolders() = default;
  virtual Options CurrentOptions() = 0;
  // Each value read goes to its holder at once, before the next is read.
  virtual void ApplyOptions(const Options& options) = 0;
};

// Sets the root to HKEY_LOCAL_MACHINE, opens the options key with create and
// reads the nine values in order; the first read that fails ends the reading
// silently, the holders keeping what they had for it and every later value.
void LoadSettings(RegistryAccess& registry, OptionHolders& holders);

// Writes the nine values in order and commits them. The first write that
// fails ends it; what was written before it is committed. Fails when a
// write or the commit failed; the caller shows kCantAccessRegistry.
RegistryResult SaveSettings(RegistryAccess& registry, OptionHolders& holders);

}  // namespace pixloom
