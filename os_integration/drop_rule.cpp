/*
 * Maps the names of a drop to an action by the first name's extension alone, without looking at
 * the file itself.
 */
#include "os_integration/drop_rule.h"

#include "core/model/paths.h"

namespace pixloom {

DropDecision DecideDrop(std::span<const std::string> names) {
  if (names.empty()) return {};
  const std::string& name = names.front();
  if (HasExtension(name, ".bmp")) return {DropAction::kLoadBitmap, name};
  if (HasExtension(name, ".cat")) return {DropAction::kOpenPictureFile, name};
  return {DropAction::kRefuse, {}};
}

}  // namespace pixloom
