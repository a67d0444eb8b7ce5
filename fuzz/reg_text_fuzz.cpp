// Any bytes as the store file's text, parsed and written with no file
// between: a key's values read when it is first asked for, or only for the
// writing, are the same values; and what is written parses back as a tree
// with the same keys and values, and writes out the very same text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/reference_lines.h"
#include "os_integration/key_tree.h"
#include "os_integration/reg_text.h"

namespace {

using namespace pixloom;
using fuzzing::Check;

// Every value of `read` is in `tree` under the same key and name.
void CheckSameValues(reg::Tree& read, reg::Tree& tree) {
  for (std::size_t at = 0; at < read.keys().size(); ++at) {
    const reg::Key& key = read.keys()[at];
    if (key.removed) continue;
    const std::string path(read.PathOf(key));
    const reg::Key* found = tree.Find(key.root, path);
    Check(found != nullptr);
    for (const reg::StoredValue& value : key.values) {
      const RegistryValue* same = reg::Tree::Get(*found, value.name);
      Check(same != nullptr && *same == value.value);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::optional<reg::Tree> tree = reg::ParseText(reg::FileText(bytes));
  if (!tree) return 0;
  // Written while no key's values have been read, then with all of them read.
  const std::string written = reg::WriteText(*tree);
  for (std::size_t at = 0; at < tree->keys().size(); ++at) {
    const reg::Key& key = tree->keys()[at];
    if (!key.removed) Check(tree->Find(key.root, std::string(tree->PathOf(key))) != nullptr);
  }
  Check(reg::WriteText(*tree) == written);

  std::optional<reg::Tree> again = reg::ParseText(reg::FileText(written));
  Check(again.has_value());
  CheckSameValues(*tree, *again);
  Check(reg::WriteText(*again) == written);
  return 0;
}
