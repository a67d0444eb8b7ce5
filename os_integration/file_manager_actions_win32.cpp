#include "os_integration/file_manager_actions.h"

namespace pixloom {
namespace {

// Explorer takes the verbs from the registry alone: there are no files of
// its own to keep.
class NoActionFiles final : public ActionFiles {
 public:
  Result<std::string, RegistryError> ReadFile(const std::string&) override {
    return Fail(RegistryError::kMissing);
  }
  bool Exists(const std::string&) override { return false; }
  bool IsFolder(const std::string&) override { return false; }
  bool SameFolder(const std::string&, const std::string&) override { return false; }
  RegistryResult ReplaceFile(const std::string&, std::string_view, unsigned) override {
    return Fail(RegistryError::kFileFailed);
  }
  RegistryResult RemoveFile(const std::string&) override {
    return Fail(RegistryError::kFileFailed);
  }
};

}  // namespace

std::unique_ptr<ActionFiles> OpenUserActionFiles() { return std::make_unique<NoActionFiles>(); }

ActionPlaces UserActionPlaces(const std::string&) { return {}; }

}  // namespace pixloom
