#include "os_integration/settings.h"

#include <array>
#include <string>
#include <variant>

namespace pixloom {
namespace {

// One stored value: its name in the options key and the option it holds.
struct StoredValue {
  std::string_view name;
  std::variant<bool Options::*, std::string Options::*> member;
};

// The order in which the values are read and written.
constexpr std::array<StoredValue, 9> kStoredValues{{
    {"Convert to 1-6", &Options::convert_to_1_6},
    {"Convert to X", &Options::convert_to_x},
    {"CreatorInfo", &Options::creator_info},
    {"Windows Colours", &Options::windows_colours},
    {"Black to Blue", &Options::black_to_blue},
    {"LastDir", &Options::last_dir},
    {"Unloom Display Progress", &Options::unloom_display_progress},
    {"Convert to Bmp", &Options::convert_to_bmp},
    {"Delete Temporary Backup File", &Options::delete_temp_backup},
}};

void OpenOptionsKey(RegistryAccess& registry) {
  registry.SetRoot(RegistryRoot::kLocalMachine);
  // Whether it opened is not asked: without the key every read and write
  // fails, and that failure is handled where it happens.
  static_cast<void>(registry.OpenKey(kOptionsKey, /*create=*/true));
}

// `options` with one value read into it, or the read's failure.
Result<Options, RegistryError> ReadInto(RegistryAccess& registry, const StoredValue& stored,
                                        Options options) {
  if (const auto* flag = std::get_if<bool Options::*>(&stored.member)) {
    const Result<bool, RegistryError> value = registry.ReadBool(stored.name);
    if (!value) return Fail(value.error());
    options.** flag = *value;
  } else {
    Result<std::string, RegistryError> value = registry.ReadString(stored.name);
    if (!value) return Fail(value.error());
    options.*std::get<std::string Options::*>(stored.member) = *std::move(value);
  }
  return options;
}

RegistryResult WriteFrom(RegistryAccess& registry, const StoredValue& stored,
                         const Options& options) {
  if (const auto* flag = std::get_if<bool Options::*>(&stored.member))
    return registry.WriteBool(stored.name, options.**flag);
  return registry.WriteString(stored.name,
                              options.*std::get<std::string Options::*>(stored.member));
}

}  // namespace

void LoadSettings(RegistryAccess& registry, OptionHolders& holders) {
  OpenOptionsKey(registry);
  Options options = holders.CurrentOptions();
  for (const StoredValue& stored : kStoredValues) {
    // The first value that cannot be read ends the reading without a word:
    // it and the ones after it keep what their holders show.
    Result<Options, RegistryError> read = ReadInto(registry, stored, options);
    if (!read) return;
    options = *std::move(read);
    holders.ApplyOptions(options);
  }
}

RegistryResult SaveSettings(RegistryAccess& registry, OptionHolders& holders) {
  OpenOptionsKey(registry);
  const Options options = holders.CurrentOptions();
  for (const StoredValue& stored : kStoredValues) {
    if (RegistryResult written = WriteFrom(registry, stored, options); !written) {
      // What was written before the failure is still kept; the box tells
      // the user the rest was not.
      static_cast<void>(registry.store().Commit());
      return written;
    }
  }
  return registry.store().Commit();
}

}  // namespace pixloom
