// The keys of the store file and their values, in memory: what a parsed
// file holds (reg_text.h reads and writes it) and what a store changes. No
// file is touched here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "os_integration/large_buffer.h"
#include "os_integration/registry.h"

namespace pixloom::reg {

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>{}(text);
  }
};
template <typename T>
using TextMap = std::unordered_map<std::string, T, TextHash, std::equal_to<>>;

struct StoredValue {
  std::string name;
  RegistryValue value;
};

constexpr std::size_t kNoPlace = static_cast<std::size_t>(-1);

struct Key {
  RegistryRoot root;
  bool removed = false;  // left in its place, so that the others keep theirs
  // Its path, normalised, as first written (Tree::PathOf): in the file's text
  // for a key read from it, else in the tree's own store of paths.
  bool path_made = false;
  std::uint32_t path_size = 0;
  std::size_t path_at = 0;
  std::vector<StoredValue> values;
  // Folded value name to its place in `values`, once there are many.
  std::unique_ptr<TextMap<std::size_t>> by_name;
  // Where in the file's text the values of its sections begin, while they
  // have not been read into `values` yet: the first section's, and the
  // others' (a key may have several) in Tree::more_unread_.
  std::size_t unread = kNoPlace;
};

// Reads the values of one section of `text`, beginning at `from`, into
// `into`: how the tree reads a key's values when they are first asked for.
using ValueReader = void (*)(std::string_view text, std::size_t from, Key& into);

// Keys in the order they were first seen. A key exists when it has a section,
// when a key below it has one, and always for a root itself.
//
// The sections are found through a hash table of their paths, folded as they
// are hashed. What lies below a key is found through a node for each key and
// each key above one, by its folded path: the section it has, if any, and how
// many sections are at or below it; the nodes are made the first time they
// are needed (a subkey listed, a key deleted, a key without a section asked
// for), so that reading a file and finding its keys does not pay for them.
// Each of these costs the length of a path, not the number of keys.
class Tree {
 public:
  const LargeVector<Key>& keys() const { return keys_; }

  // The text of the file the tree is parsed from, before it is, and how the
  // values of its sections are read from it.
  void Adopt(FileText text, ValueReader reader) {
    text_ = std::move(text);
    reader_ = reader;
  }
  const FileText& text() const { return text_; }

  std::string_view PathOf(const Key& key) const {
    const std::string_view text = key.path_made ? std::string_view(made_) : std::string_view(text_);
    return text.substr(key.path_at, key.path_size);
  }

  // The values of the sections of the key at `at` in keys() that have not
  // been read yet, read into `into`.
  void ReadValues(std::size_t at, Key& into) const;

  // Room for this many sections.
  void Reserve(std::size_t sections) {
    keys_.reserve(sections);
    Rehash(sections);
  }

  Key* Find(RegistryRoot root, std::string_view path);

  bool Exists(RegistryRoot root, std::string_view path);

  // The key's section, made when it has none (its parents get none).
  Key& Section(RegistryRoot root, const std::string& path) { return Read(SectionOf(root, path)); }

  // A section the parser met, its values beginning at `from` in the text;
  // its path, when normal as written, is taken from there too.
  Key& ParsedSection(RegistryRoot root, std::string_view path, std::size_t from);

  // The key's section, made with a section for each parent that has none.
  Key& Create(RegistryRoot root, const std::string& path);

  // The names of the key's direct subkeys, as first written, in the order
  // they were first seen; a subkey that only a section further down makes
  // exist counts too.
  std::vector<std::string> SubKeys(RegistryRoot root, std::string_view path);

  // Deletes a key that exists and has no subkeys; fails with kMissing for a
  // key that does not exist (and for the root), kDenied for one with
  // subkeys. Its parent stays, given a section of its own when only this key
  // made it exist.
  RegistryResult Delete(RegistryRoot root, const std::string& path);

  // Removes the key and every key below it.
  void Remove(RegistryRoot root, std::string_view path);

  static const RegistryValue* Get(const Key& key, std::string_view name);
  static void Set(Key& key, std::string_view name, const RegistryValue& value);
  static void Unset(Key& key, std::string_view name);

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // Below this many values a key's values are searched one by one.
  static constexpr std::size_t kIndexedValues = 16;

  struct Node {
    std::size_t parent;
    std::size_t depth;        // components in its path; 0 for a root
    std::size_t key = kNone;  // its section in keys_
    std::size_t live = 0;     // sections at or below it
    std::vector<std::size_t> children;
  };

  // The key at `at`, its values all read.
  Key& Read(std::size_t at) {
    Key& key = keys_[at];
    if (key.unread != kNoPlace) {
      ReadValues(at, key);
      key.unread = kNoPlace;
    }
    return key;
  }

  // The place in keys_ of the key's section; kNone without one.
  std::size_t SectionAt(RegistryRoot root, std::string_view path) const;
  std::size_t SectionAt(RegistryRoot root, std::string_view path, std::uint64_t hash) const;
  void Enter(std::size_t at, std::uint64_t hash);
  // A table with room for `sections` and more, of the sections still there.
  void Rehash(std::size_t sections);
  // The place in keys_ of the key's section, made when it has none.
  // `in_text`: where the path lies in the text, if it does.
  std::size_t SectionOf(RegistryRoot root, std::string_view path,
                        std::optional<std::size_t> in_text = std::nullopt);
  // Gives a section its node, counted at and above it.
  void Attach(std::size_t at);
  // The nodes of every section, the first time they are needed.
  void MakeNodes();
  std::size_t NodeOf(std::string_view id) const;
  // The node of a key id, made with those above it when missing.
  std::size_t MakeNode(std::string_view id);
  // The first section at or below a node that has one.
  std::size_t FirstSection(std::size_t top) const;

  static std::size_t Place(const Key& key, std::string_view name);
  static void Index(Key& key);

  FileText text_;
  ValueReader reader_ = nullptr;
  std::string made_;  // the paths of keys not read from the text
  LargeVector<Key> keys_;
  std::unordered_map<std::size_t, std::vector<std::size_t>> more_unread_;
  struct Slot {
    std::uint32_t key = 0;    // its place in keys_ plus one; 0 for a free slot
    std::uint32_t check = 0;  // the upper half of its hash
  };
  LargeVector<Slot> slots_;
  std::size_t used_ = 0;
  bool nodes_made_ = false;
  std::vector<Node> nodes_;
  TextMap<std::size_t> ids_;
};

}  // namespace pixloom::reg
