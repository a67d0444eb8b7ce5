#include "os_integration/shell_associations.h"

#include <optional>
#include <string>
#include <string_view>

namespace pixloom {
namespace {

// The file type ".cat" files get when their extension key names none, and
// the one ".bmp" files are always pointed at.
constexpr std::string_view kCatType = "CatFile";
constexpr std::string_view kBitmapType = "Bitmap";
constexpr std::string_view kBitmapContentType = "image/bmp";

constexpr std::string_view kUnloomVerb = "Unloom";
constexpr std::string_view kOpenVerb = "pixloom_X";
constexpr int kPictureCount = 6;

std::string PictureVerb(int number) { return "pixloom_" + std::to_string(number); }

// The command line that runs the program on the clicked file, then the form's
// own argument when it has one. Both paths are quoted, so blanks in them keep
// each one piece.
std::string Command(const std::string& program, std::string_view argument) {
  std::string command = "\"" + program + "\" \"%1\"";
  if (!argument.empty()) command += " " + std::string(argument);
  return command;
}

// The walk over the verbs. Each step fails at the first failure and the
// walk ends there; nothing already written is taken back.
class Walk {
 public:
  Walk(RegistryAccess& registry, const Options& options, const std::string& program)
      : registry_(registry), options_(options), program_(program) {}

  RegistryResult Run() {
    if (RegistryResult cat = CatVerbs(); !cat) return cat;
    if (RegistryResult type = BitmapType(); !type) return type;
    return BitmapVerbs();
  }

 private:
  // A key that does not open is not a failure in itself: the current key
  // stays as it was, and the write that follows fails when there is none.
  void Open(std::string_view name, bool create) {
    static_cast<void>(registry_.OpenKey(name, create));
  }

  RegistryResult Write(std::string_view name, std::string_view text) {
    return registry_.WriteString(name, text);
  }

  // The default value of the extension key `extension`, created when missing,
  // as a file-type name: empty when it names none; fails when it is not a
  // text. The key is left open.
  Result<std::string, RegistryError> TypeNamedBy(std::string_view extension) {
    Open(extension, /*create=*/true);
    Result<std::string, RegistryError> type = registry_.ReadString("");
    // Without an open key there is nothing to read, which is not the value's
    // fault; it names no type then.
    if (!type && !registry_.current_path()) return std::string();
    return type;
  }

  // Adds the verb `verb` below the current key ("shell") with its caption and
  // command. Leaves the verb's "command" key open.
  RegistryResult AddVerb(std::string_view verb, std::string_view caption,
                         std::string_view argument) {
    Open(verb, /*create=*/true);
    if (RegistryResult written = Write("", caption); !written) return written;
    Open("command", /*create=*/true);
    return Write("", Command(program_, argument));
  }

  void RemoveVerb(std::string_view verb) {
    if (registry_.KeyExists(verb)) registry_.DeleteKey(verb);
  }

  RegistryResult CatVerbs() {
    registry_.SetRoot(RegistryRoot::kClassesRoot);
    registry_.CloseKey();
    Result<std::string, RegistryError> type = TypeNamedBy(".cat");
    if (!type) return Fail(type.error());
    if (type->empty()) *type = kCatType;
    // The extension key's own value is not written, not even when it was
    // empty and the verb goes below "CatFile".
    registry_.CloseKey();
    Open(*type, /*create=*/true);
    Open("shell", /*create=*/true);
    if (options_.convert_to_bmp) {
      if (RegistryResult added = AddVerb(kUnloomVerb, "Convert to Bmp", "2bmp"); !added)
        return added;
      registry_.CloseKey();
    } else {
      RemoveVerb(kUnloomVerb);
    }
    return {};
  }

  // Points ".bmp" at "Bitmap", which takes over the keys of the type ".bmp"
  // named before, so that its other verbs and its icon stay.
  RegistryResult BitmapType() {
    registry_.CloseKey();
    const Result<std::string, RegistryError> type = TypeNamedBy(".bmp");
    if (!type) return Fail(type.error());
    if (!type->empty()) {
      registry_.CloseKey();
      if (RegistryResult copied = registry_.CopyKey(*type, kBitmapType); !copied) return copied;
    }
    registry_.CloseKey();
    Open(".bmp", /*create=*/false);
    if (RegistryResult written = Write("", kBitmapType); !written) return written;
    if (RegistryResult written = Write("Content Type", kBitmapContentType); !written)
      return written;
    registry_.CloseKey();
    return {};
  }

  RegistryResult BitmapVerbs() {
    OpenBitmapShell(/*create=*/true);
    for (int number = 1; number <= kPictureCount; ++number) {
      const std::string verb = PictureVerb(number);
      if (options_.convert_to_1_6) {
        if (RegistryResult added = AddVerb(verb, "Convert to picture " + std::to_string(number),
                                           std::to_string(number));
            !added)
          return added;
        registry_.CloseKey();
        OpenBitmapShell(/*create=*/false);
      } else {
        RemoveVerb(verb);
      }
    }
    if (options_.convert_to_x) return AddVerb(kOpenVerb, "Open with Pixloom", "");
    RemoveVerb(kOpenVerb);
    return {};
  }

  void OpenBitmapShell(bool create) {
    Open(kBitmapType, create);
    Open("shell", create);
  }

  RegistryAccess& registry_;
  const Options& options_;
  const std::string& program_;
};

}  // namespace

RegistryResult UpdateShellAssociations(RegistryAccess& registry, const Options& options,
                                       const std::string& program) {
  const RegistryResult walked = Walk(registry, options, program).Run();
  // Committed after a failure too: what was written before it stays.
  const RegistryResult committed = registry.store().Commit();
  return walked ? committed : walked;
}

}  // namespace pixloom
