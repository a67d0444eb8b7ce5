// Lists a registry key with everything below it in one plain form, so that
// the store file and Windows' own registry can be compared:
//
//   pixloom_registry_dump STORE ROOT\PATH    the key, from the store file STORE
//                                            (on Windows: from the registry;
//                                            STORE is not read)
//   pixloom_registry_dump --sample STORE     writes a sample key with every
//                                            kind of value into the store file
//
// The listing: each key's path in brackets, then its values, one a line, as
// "NAME" KIND BYTES with the bytes in hexadecimal; keys and values sorted by
// name without regard to case.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "os_integration/registry.h"

#ifdef _WIN32
#include "os_integration/win32_registry.h"
#else
#include "os_integration/file_store.h"
#endif

namespace {

using namespace pixloom;

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

void Dump(RegistryStore& store, RegistryRoot root, const std::string& path) {
  std::printf("[%s\\%s]\n", std::string(RootName(root)).c_str(), path.c_str());
  auto values = store.Values(root, path);
  std::sort(values.begin(), values.end(),
            [](const auto& a, const auto& b) { return Lower(a.first) < Lower(b.first); });
  for (const auto& [name, value] : values) {
    std::printf("\"%s\" %u", name.c_str(), value.kind);
    for (const std::uint8_t byte : value.data) std::printf(" %02x", byte);
    std::printf("\n");
  }
  std::vector<std::string> keys = store.SubKeys(root, path);
  std::sort(keys.begin(), keys.end(),
            [](const std::string& a, const std::string& b) { return Lower(a) < Lower(b); });
  for (const std::string& key : keys) Dump(store, root, path + "\\" + key);
}

#ifndef _WIN32
int WriteSample(const std::string& path) {
  const auto store = OpenFileStore(path);
  const RegistryRoot root = RegistryRoot::kLocalMachine;
  const std::string key = "Software\\PixloomSample";
  bool ok = store->OpenKey(root, key + "\\Nested\\Deeper", true).ok();
  const std::vector<std::pair<std::string, RegistryValue>> values = {
      {"", TextValue("the default value")},
      {"Text", TextValue("Creator: J\xC3\xBCrgen \xE2\x98\x83 \"quoted\" C:\\Temp\\")},
      {"Empty", TextValue("")},
      {"Number", DwordValue(0xDEADBEEF)},
      {"Zero", DwordValue(0)},
      {"Expand", TextValue("%SystemRoot%\\system32", kRegExpandSz)},
      {"Binary", RegistryValue{kRegBinary, std::vector<std::uint8_t>(100, 0xA5)}},
      {"Multi", RegistryValue{7, {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}}},
      {"NoData", RegistryValue{kRegBinary, {}}},
  };
  for (const auto& [name, value] : values) ok = ok && store->WriteValue(root, key, name, value);
  ok = ok && store->WriteValue(root, key + "\\Nested", "Inner", TextValue("inner"));
  ok = ok && store->WriteValue(root, key + "\\Nested\\Deeper", "Deepest", DwordValue(7));
  ok = ok && store->Commit();
  if (!ok) std::fprintf(stderr, "pixloom_registry_dump: cannot write %s\n", path.c_str());
  return ok ? 0 : 1;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: pixloom_registry_dump STORE ROOT\\PATH | --sample STORE\n");
    return 2;
  }
  const std::string first = argv[1], second = argv[2];
#ifndef _WIN32
  if (first == "--sample") return WriteSample(second);
  const auto store = OpenFileStore(first);
#else
  const auto store = OpenWin32Registry();
#endif
  const std::size_t slash = second.find('\\');
  const std::optional<RegistryRoot> root = RootNamed(second.substr(0, slash));
  if (!root || slash == std::string::npos) {
    std::fprintf(stderr, "pixloom_registry_dump: no such key %s\n", second.c_str());
    return 2;
  }
  Dump(*store, *root, second.substr(slash + 1));
  return 0;
}
