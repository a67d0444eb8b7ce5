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

// The walk over the verbs. Each step answers false at the first failure and
// the walk ends there; nothing already written is taken back.
class Walk {
 public:
  Walk(RegistryAccess& registry, const Options& options, const std::string& program)
      : registry_(registry), options_(options), program_(program) {}

  bool Run() { return CatVerbs() && BitmapType() && BitmapVerbs(); }

 private:
  // A key that does not open is not a failure in itself: the current key
  // stays as it was, and the write that follows fails when there is none.
  void Open(std::string_view name, bool create) { registry_.OpenKey(name, create); }

  bool Write(std::string_view name, std::string_view text) {
    return registry_.WriteString(name, text);
  }

  // The default value of the extension key `extension`, created when missing,
  // as a file-type name: empty when it names none, nullopt when it is not a
  // text. The key is left open.
  std::optional<std::string> TypeNamedBy(std::string_view extension) {
    Open(extension, /*create=*/true);
    std::optional<std::string> type = registry_.ReadString("");
    // Without an open key there is nothing to read, which is not the value's
    // fault; it names no type then.
    if (!type && !registry_.current_path()) return std::string();
    return type;
  }

  // Adds the verb `verb` below the current key ("shell") with its caption and
  // command. Leaves the verb's "command" key open.
  bool AddVerb(std::string_view verb, std::string_view caption, std::string_view argument) {
    Open(verb, /*create=*/true);
    if (!Write("", caption)) return false;
    Open("command", /*create=*/true);
    return Write("", Command(program_, argument));
  }

  void RemoveVerb(std::string_view verb) {
    if (registry_.KeyExists(verb)) registry_.DeleteKey(verb);
  }

  bool CatVerbs() {
    registry_.SetRoot(RegistryRoot::kClassesRoot);
    registry_.CloseKey();
    std::optional<std::string> type = TypeNamedBy(".cat");
    if (!type) return false;
    if (type->empty()) *type = kCatType;
    // The extension key's own value is not written, not even when it was
    // empty and the verb goes below "CatFile".
    registry_.CloseKey();
    Open(*type, /*create=*/true);
    Open("shell", /*create=*/true);
    if (options_.convert_to_bmp) {
      if (!AddVerb(kUnloomVerb, "Convert to Bmp", "2bmp")) return false;
      registry_.CloseKey();
    } else {
      RemoveVerb(kUnloomVerb);
    }
    return true;
  }

  // Points ".bmp" at "Bitmap", which takes over the keys of the type ".bmp"
  // named before, so that its other verbs and its icon stay.
  bool BitmapType() {
    registry_.CloseKey();
    const std::optional<std::string> type = TypeNamedBy(".bmp");
    if (!type) return false;
    if (!type->empty()) {
      registry_.CloseKey();
      if (!registry_.CopyKey(*type, kBitmapType)) return false;
    }
    registry_.CloseKey();
    Open(".bmp", /*create=*/false);
    if (!Write("", kBitmapType) || !Write("Content Type", kBitmapContentType)) return false;
    registry_.CloseKey();
    return true;
  }

  bool BitmapVerbs() {
    OpenBitmapShell(/*create=*/true);
    for (int number = 1; number <= kPictureCount; ++number) {
      const std::string verb = PictureVerb(number);
      if (options_.convert_to_1_6) {
        if (!AddVerb(verb, "Convert to picture " + std::to_string(number), std::to_string(number)))
          return false;
        registry_.CloseKey();
        OpenBitmapShell(/*create=*/false);
      } else {
        RemoveVerb(verb);
      }
    }
    if (options_.convert_to_x) return AddVerb(kOpenVerb, "Open with Pixloom", "");
    RemoveVerb(kOpenVerb);
    return true;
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
  const bool walked = Walk(registry, options, program).Run();
  // Committed after a failure too: what was written before it stays.
  const bool committed = registry.store().Commit();
  if (!walked || !committed) return Fail(kCantAccessRegistry);
  return {};
}

}  // namespace pixloom
