// Loading the options when the window is created and storing them when it
// closes, in the options key HKEY_LOCAL_MACHINE\Software\Varnholt\Pixloom.
#pragma once

#include <string_view>

#include "desktop/options.h"
#include "desktop/registry.h"

namespace pixloom {

inline constexpr std::string_view kOptionsKey = "\\Software\\Varnholt\\Pixloom";
inline constexpr std::string_view kCantAccessRegistry = "Can't acces registry.";

// What holds the options: the setup page's controls and LastDir.
class OptionHolders {
 public:
  virtual ~OptionHolders() = default;
  virtual Options CurrentOptions() = 0;
  // Each value read goes to its holder at once, before the next is read.
  virtual void ApplyOptions(const Options& options) = 0;
  // The information box "Can't acces registry.".
  virtual void ShowRegistryError() = 0;
};

// Sets the root to HKEY_LOCAL_MACHINE, opens the options key with create and
// reads the nine values in order; the first read that fails ends the reading
// silently, the holders keeping what they had for it and every later value.
void LoadSettings(RegistryAccess& registry, OptionHolders& holders);

// Writes the nine values in order and commits them. The first write that
// fails ends it: the information box, and false. True when all were stored.
bool SaveSettings(RegistryAccess& registry, OptionHolders& holders);

}  // namespace pixloom
