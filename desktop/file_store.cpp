#include "desktop/file_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "core/paths.h"
#include "desktop/text.h"

namespace pixloom {
namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kLineWidth = 80;  // where hex lists wrap, as regedit wraps them

// ---------------------------------------------------------------------------
// Large buffers

// Allocates the store's big buffers (a file's text, its keys and their hash
// table) in whole 2 MB pages where the kernel grants them on request, as
// Linux does by default: a store of a hundred thousand keys then takes a few
// dozen page faults to fill instead of thousands, each of which is dear on
// a virtual machine. Small buffers come from the heap as usual.
template <typename T>
struct LargeAllocator {
  using value_type = T;
  static constexpr std::size_t kPage = std::size_t{2} << 20;
  // Below a page a buffer would waste too much of it.
  static constexpr std::size_t kLeast = kPage;

  LargeAllocator() = default;
  template <typename U>
  LargeAllocator(const LargeAllocator<U>&) {}  // NOLINT: rebinding converts implicitly

  T* allocate(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kLeast) return std::allocator<T>().allocate(n);
    const std::size_t rounded = (bytes + kPage - 1) / kPage * kPage;
    void* p = std::aligned_alloc(kPage, rounded);
    if (!p) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    // Only advice: without it the buffer works the same, in small pages.
    (void)::madvise(p, rounded, MADV_HUGEPAGE);
#endif
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) {
    if (n * sizeof(T) < kLeast) {
      std::allocator<T>().deallocate(p, n);
      return;
    }
    std::free(p);
  }
  template <typename U>
  bool operator==(const LargeAllocator<U>&) const {
    return true;
  }
};

using FileText = std::basic_string<char, std::char_traits<char>, LargeAllocator<char>>;
template <typename T>
using LargeVector = std::vector<T, LargeAllocator<T>>;

// ---------------------------------------------------------------------------
// Names and text

// Well-formed UTF-8 with no NUL: what the store file may hold.
bool CleanUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    // Most of a store file is ASCII.
    if (const auto byte = static_cast<unsigned char>(text[at]); byte != 0 && byte < 0x80) {
      ++at;
      continue;
    }
    const std::optional<char32_t> c = NextUtf8(text, at);
    if (!c || *c == 0) return false;
  }
  return true;
}

// UTF-16LE without its byte order mark, to UTF-8; nullopt when it is not
// well-formed (an odd byte, a lone surrogate).
std::optional<std::string> FromUtf16(std::string_view bytes) {
  return Utf16leToUtf8(bytes, Utf16Errors::kStrict);
}

// A key name or value name the file can hold: one line of UTF-8.
bool Storable(std::string_view name) {
  return CleanUtf8(name) && name.find_first_of("\r\n") == std::string_view::npos;
}

// ---------------------------------------------------------------------------
// The tree of keys

// Names as the registry compares them: A to Z as a to z.
std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

// A key path with its root, folded: one text for every spelling of the key.
std::string KeyId(RegistryRoot root, std::string_view path) {
  return static_cast<char>('0' + static_cast<int>(root)) + Folded(path);
}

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

  // The text of the file the tree is parsed from, before it is.
  void Adopt(FileText text) { text_ = std::move(text); }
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

  Key* Find(RegistryRoot root, std::string_view path) {
    const std::size_t at = SectionAt(root, path);
    if (at == kNone) return nullptr;
    return &Read(at);
  }

  bool Exists(RegistryRoot root, std::string_view path) {
    if (path.empty() || SectionAt(root, path) != kNone) return true;
    MakeNodes();
    const std::size_t node = NodeOf(KeyId(root, path));
    return node != kNone && nodes_[node].live > 0;
  }

  // The key's section, made when it has none (its parents get none).
  Key& Section(RegistryRoot root, const std::string& path) {
    return Read(SectionOf(root, path));
  }

  // A section the parser met, its values beginning at `from` in the text;
  // its path, when normal as written, is taken from there too.
  Key& ParsedSection(RegistryRoot root, std::string_view path, std::size_t from) {
    const auto place = reinterpret_cast<std::uintptr_t>(path.data());
    const auto text = reinterpret_cast<std::uintptr_t>(text_.data());
    const bool in_text = place >= text && place <= text + text_.size();
    const std::size_t at =
        SectionOf(root, path, in_text ? std::optional<std::size_t>(place - text) : std::nullopt);
    Key& key = keys_[at];
    if (key.unread == kNoPlace) {
      key.unread = from;
    } else {
      more_unread_[at].push_back(from);
    }
    return key;
  }

  // The key's section, made with a section for each parent that has none.
  Key& Create(RegistryRoot root, const std::string& path) {
    for (std::size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 1))
      SectionOf(root, path.substr(0, at));
    return Section(root, path);
  }

  // The names of the key's direct subkeys, as first written, in the order
  // they were first seen; a subkey that only a section further down makes
  // exist counts too.
  std::vector<std::string> SubKeys(RegistryRoot root, std::string_view path) {
    MakeNodes();
    const std::size_t node = NodeOf(KeyId(root, path));
    if (node == kNone) return {};
    // Each subkey is named as the first section at or below it names it.
    std::vector<std::pair<std::size_t, std::size_t>> firsts;  // section, subkey's node
    for (const std::size_t child : nodes_[node].children)
      if (nodes_[child].live > 0) firsts.emplace_back(FirstSection(child), child);
    std::sort(firsts.begin(), firsts.end());
    std::vector<std::string> names;
    names.reserve(firsts.size());
    for (const auto& [section, child] : firsts)
      names.emplace_back(Component(PathOf(keys_[section]), nodes_[child].depth - 1));
    return names;
  }

  // Deletes a key that exists and has no subkeys; false for any other. Its
  // parent stays, given a section of its own when only this key made it
  // exist.
  bool Delete(RegistryRoot root, const std::string& path) {
    if (path.empty()) return false;
    MakeNodes();
    const std::size_t node = NodeOf(KeyId(root, path));
    if (node == kNone || nodes_[node].live == 0) return false;
    if (nodes_[node].live > (nodes_[node].key != kNone ? 1u : 0u)) return false;  // subkeys
    if (const std::size_t slash = path.rfind('\\'); slash != std::string::npos)
      Create(root, path.substr(0, slash));
    Remove(root, path);
    return true;
  }

  // Removes the key and every key below it.
  void Remove(RegistryRoot root, std::string_view path) {
    MakeNodes();
    const std::size_t top = NodeOf(KeyId(root, path));
    if (top == kNone || nodes_[top].live == 0) return;
    const std::size_t removed = nodes_[top].live;
    std::vector<std::size_t> pending{top};
    while (!pending.empty()) {
      Node& node = nodes_[pending.back()];
      pending.pop_back();
      if (node.live == 0) continue;
      if (node.key != kNone) {
        // It stays in the table, never to be found again.
        Key& key = keys_[node.key];
        key.removed = true;
        key.values = {};
        key.by_name.reset();
        node.key = kNone;
      }
      node.live = 0;
      pending.insert(pending.end(), node.children.begin(), node.children.end());
    }
    for (std::size_t at = nodes_[top].parent; at != kNone; at = nodes_[at].parent)
      nodes_[at].live -= removed;
  }

  static const RegistryValue* Get(const Key& key, std::string_view name) {
    const std::size_t at = Place(key, name);
    return at == kNone ? nullptr : &key.values[at].value;
  }

  static void Set(Key& key, std::string_view name, const RegistryValue& value) {
    if (const std::size_t at = Place(key, name); at != kNone) {
      key.values[at].value = value;
      return;
    }
    key.values.push_back(StoredValue{std::string(name), value});
    if (key.by_name) {
      key.by_name->emplace(Folded(name), key.values.size() - 1);
    } else if (key.values.size() >= kIndexedValues) {
      Index(key);
    }
  }

  static void Unset(Key& key, std::string_view name) {
    const std::size_t at = Place(key, name);
    if (at == kNone) return;
    key.values.erase(key.values.begin() + static_cast<std::ptrdiff_t>(at));
    key.by_name.reset();
    if (key.values.size() >= kIndexedValues) Index(key);
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // Below this many values a key's values are searched one by one.
  static constexpr std::size_t kIndexedValues = 16;

  struct Node {
    std::size_t parent;
    std::size_t depth;          // components in its path; 0 for a root
    std::size_t key = kNone;    // its section in keys_
    std::size_t live = 0;       // sections at or below it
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

  // FNV-1a of the root and the folded path.
  static std::uint64_t HashOf(RegistryRoot root, std::string_view path) {
    std::uint64_t hash = 14695981039346656037u ^ static_cast<std::uint64_t>(root);
    for (char c : path) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
    }
    return hash;
  }

  // The place in keys_ of the key's section; kNone without one.
  std::size_t SectionAt(RegistryRoot root, std::string_view path) const {
    return SectionAt(root, path, HashOf(root, path));
  }

  std::size_t SectionAt(RegistryRoot root, std::string_view path, std::uint64_t hash) const {
    if (slots_.empty()) return kNone;
    const std::size_t mask = slots_.size() - 1;
    const auto check = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
      if (slots_[slot].key == 0) return kNone;
      if (slots_[slot].check != check) continue;
      const Key& key = keys_[slots_[slot].key - 1];
      if (!key.removed && key.root == root && EqualsIgnoringAsciiCase(PathOf(key), path))
        return slots_[slot].key - 1;
    }
  }

  void Enter(std::size_t at, std::uint64_t hash) {
    if ((used_ + 1) * 2 > slots_.size()) Rehash(std::max<std::size_t>(used_ + 1, 8));
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = hash & mask;
    while (slots_[slot].key != 0) slot = (slot + 1) & mask;
    slots_[slot] = Slot{static_cast<std::uint32_t>(at + 1), static_cast<std::uint32_t>(hash >> 32)};
    ++used_;
  }

  // A table with room for `sections` and more, of the sections still there.
  void Rehash(std::size_t sections) {
    std::size_t size = 16;
    while (size < sections * 2) size *= 2;
    if (size <= slots_.size()) return;
    slots_.assign(size, Slot{});
    used_ = 0;
    for (std::size_t at = 0; at < keys_.size(); ++at)
      if (!keys_[at].removed) Enter(at, HashOf(keys_[at].root, PathOf(keys_[at])));
  }

  // The place in keys_ of the key's section, made when it has none.
  // `in_text`: where the path lies in the text, if it does.
  std::size_t SectionOf(RegistryRoot root, std::string_view path,
                        std::optional<std::size_t> in_text = std::nullopt) {
    const std::uint64_t hash = HashOf(root, path);
    if (const std::size_t at = SectionAt(root, path, hash); at != kNone) return at;
    const std::size_t at = keys_.size();
    Key key{root, false, !in_text, static_cast<std::uint32_t>(path.size()),
            in_text.value_or(made_.size()), {}, nullptr, kNoPlace};
    if (!in_text) made_.append(path);
    keys_.push_back(std::move(key));
    Enter(at, hash);
    if (nodes_made_) Attach(at);
    return at;
  }

  // Gives a section its node, counted at and above it.
  void Attach(std::size_t at) {
    const std::size_t node = MakeNode(KeyId(keys_[at].root, PathOf(keys_[at])));
    nodes_[node].key = at;
    for (std::size_t up = node; up != kNone; up = nodes_[up].parent) ++nodes_[up].live;
  }

  // The nodes of every section, the first time they are needed.
  void MakeNodes() {
    if (nodes_made_) return;
    nodes_made_ = true;
    for (std::size_t at = 0; at < keys_.size(); ++at)
      if (!keys_[at].removed) Attach(at);
  }

  std::size_t NodeOf(std::string_view id) const {
    const auto found = ids_.find(id);
    return found == ids_.end() ? kNone : found->second;
  }

  // The node of a key id, made with those above it when missing.
  std::size_t MakeNode(std::string_view id) {
    if (const std::size_t node = NodeOf(id); node != kNone) return node;
    std::size_t parent = kNone, depth = 0;
    if (id.size() > 1) {  // below a root
      const std::size_t slash = id.rfind('\\');
      parent = MakeNode(id.substr(0, slash == std::string_view::npos ? 1 : slash));
      depth = nodes_[parent].depth + 1;
    }
    const std::size_t node = nodes_.size();
    nodes_.push_back(Node{parent, depth, kNone, 0, {}});
    if (parent != kNone) nodes_[parent].children.push_back(node);
    ids_.emplace(std::string(id), node);
    return node;
  }

  // The first section at or below a node that has one.
  std::size_t FirstSection(std::size_t top) const {
    std::size_t first = kNone;
    std::vector<std::size_t> pending{top};
    while (!pending.empty()) {
      const Node& node = nodes_[pending.back()];
      pending.pop_back();
      if (node.live == 0) continue;
      first = std::min(first, node.key);
      pending.insert(pending.end(), node.children.begin(), node.children.end());
    }
    return first;
  }

  static std::string_view Component(std::string_view path, std::size_t index) {
    for (; index > 0; --index) path.remove_prefix(path.find('\\') + 1);
    return path.substr(0, path.find('\\'));
  }

  static std::size_t Place(const Key& key, std::string_view name) {
    if (key.by_name) {
      const auto found = key.by_name->find(std::string_view(Folded(name)));
      return found == key.by_name->end() ? kNone : found->second;
    }
    for (std::size_t at = 0; at < key.values.size(); ++at)
      if (EqualsIgnoringAsciiCase(key.values[at].name, name)) return at;
    return kNone;
  }

  static void Index(Key& key) {
    key.by_name = std::make_unique<TextMap<std::size_t>>();
    key.by_name->reserve(key.values.size());
    for (std::size_t at = 0; at < key.values.size(); ++at)
      key.by_name->emplace(Folded(key.values[at].name), at);
  }

  FileText text_;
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

// ---------------------------------------------------------------------------
// Reading the file

void TrimLine(std::string_view& line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
}

// One to `most` hex digits and nothing else.
std::optional<std::uint32_t> HexNumber(std::string_view digits, std::size_t most) {
  if (digits.empty() || digits.size() > most) return std::nullopt;
  std::uint32_t number = 0;
  for (char c : digits) {
    const int digit = HexDigitValue(c);
    if (digit < 0) return std::nullopt;
    number = number << 4 | static_cast<std::uint32_t>(digit);
  }
  return number;
}

bool StartsIgnoringCase(std::string_view text, std::string_view start) {
  return text.size() >= start.size() &&
         EqualsIgnoringAsciiCase(text.substr(0, start.size()), start);
}

// A quoted name or text at the start of `line`, taking it off. Only \\ and \"
// are escapes; any other backslash stands for itself, so that a path typed
// by hand as "C:\Temp" reads as written.
std::optional<std::string> TakeQuoted(std::string_view& line) {
  if (line.empty() || line.front() != '"') return std::nullopt;
  std::string text;
  for (std::size_t at = 1; at < line.size(); ++at) {
    const char c = line[at];
    if (c == '"') {
      line.remove_prefix(at + 1);
      return text;
    }
    if (c == '\\' && at + 1 < line.size() && (line[at + 1] == '\\' || line[at + 1] == '"')) {
      text += line[++at];
    } else {
      text += c;
    }
  }
  return std::nullopt;
}

// Takes a quoted name or text off the start of `line` as TakeQuoted does,
// only checking it.
bool SkipQuoted(std::string_view& line) {
  if (line.empty() || line.front() != '"') return false;
  for (std::size_t at = 1; at < line.size(); ++at) {
    const char c = line[at];
    if (c == '"') {
      line.remove_prefix(at + 1);
      return true;
    }
    if (c == '\\' && at + 1 < line.size() && (line[at + 1] == '\\' || line[at + 1] == '"')) ++at;
  }
  return false;
}

// The bytes of a hex list into `bytes`, or, without it, only checked.
bool HexBytes(std::string_view list, std::vector<std::uint8_t>* bytes) {
  TrimLine(list);
  if (list.empty()) return true;
  while (true) {
    const std::size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    TrimLine(item);
    const std::optional<std::uint32_t> byte = HexNumber(item, 2);
    if (!byte) return false;
    if (bytes) bytes->push_back(static_cast<std::uint8_t>(*byte));
    if (comma == std::string_view::npos) return true;
    list.remove_prefix(comma + 1);
  }
}

class Parser {
 public:
  // Reads `text` from `from` on.
  explicit Parser(std::string_view text, std::size_t from = 0) : text_(text), at_(from) {}

  // The whole file, its values checked and left where they are: each key
  // notes where its sections' values begin, to be read when it is first
  // asked for (Tree::Read).
  // Into `tree`, whose text() it reads; false when the text is no store file.
  bool Parse(Tree& tree) {
    build_ = false;
    tree.Reserve(static_cast<std::size_t>(std::count(text_.begin(), text_.end(), '[')));
    std::string_view header;
    do {
      if (!NextLine(header)) return true;  // an empty file: an empty registry
    } while (Blank(header));
    TrimLine(header);
    if (header != kHeader) return false;

    Key* section = nullptr;
    for (std::string_view line; NextLine(line);) {
      TrimLine(line);
      if (line.empty()) {
        section = nullptr;
      } else if (line.front() == ';') {
        continue;
      } else if (line.front() == '[') {
        if (line.back() != ']') return false;
        std::string_view inner = line.substr(1, line.size() - 2);
        const bool remove = !inner.empty() && inner.front() == '-';
        if (remove) inner.remove_prefix(1);
        const std::size_t slash = inner.find('\\');
        const std::optional<RegistryRoot> root = RootNamed(inner.substr(0, slash));
        if (!root) return false;
        const std::string_view written =
            slash == std::string_view::npos ? std::string_view() : inner.substr(slash + 1);
        // Mostly it is normal as written, and is taken from the text as it is.
        std::string normal;
        std::string_view path = written;
        if (written.starts_with('\\') || written.ends_with('\\') ||
            written.find("\\\\") != std::string_view::npos) {
          normal = NormalisedKeyPath(written);
          path = normal;
        }
        if (remove) {
          tree.Remove(*root, path);
          section = nullptr;
        } else {
          section = &tree.ParsedSection(*root, path, at_);
        }
      } else if (line.front() == '"' || line.front() == '@') {
        if (!section || !ValueLine(line, nullptr)) return false;
      } else {
        return false;
      }
    }
    return true;
  }

  // The values of one section of a file Parse took, into `key`.
  void Values(Key& key) {
    for (std::string_view line; NextLine(line);) {
      TrimLine(line);
      if (line.empty() || line.front() == '[') return;
      if (line.front() != ';') ValueLine(line, &key);
    }
  }

 private:
  bool NextLine(std::string_view& line) {
    if (at_ >= text_.size()) return false;
    std::size_t end = text_.find('\n', at_);
    if (end == std::string_view::npos) end = text_.size();
    line = text_.substr(at_, end - at_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    at_ = end + 1;
    return true;
  }

  static bool Blank(std::string_view line) {
    TrimLine(line);
    return line.empty();
  }

  // A value line; into `key` when there is one, else only checked.
  bool ValueLine(std::string_view line, Key* key) {
    std::string name;
    if (line.front() == '@') {
      line.remove_prefix(1);
    } else if (!build_) {
      if (!SkipQuoted(line)) return false;
    } else {
      std::optional<std::string> quoted = TakeQuoted(line);
      if (!quoted) return false;
      name = std::move(*quoted);
    }
    TrimLine(line);
    if (line.empty() || line.front() != '=') return false;
    line.remove_prefix(1);
    TrimLine(line);

    if (line == "-") {
      if (key) Tree::Unset(*key, name);
      return true;
    }
    std::optional<RegistryValue> value = Data(line);
    if (!value) return false;
    if (key) Tree::Set(*key, name, *value);
    return true;
  }

  // The value; only checked, an empty one, while the file is parsed.
  std::optional<RegistryValue> Data(std::string_view line) {
    if (!line.empty() && line.front() == '"') {
      if (!build_) {
        if (!SkipQuoted(line) || !line.empty()) return std::nullopt;
        return RegistryValue{};
      }
      std::optional<std::string> text = TakeQuoted(line);
      if (!text || !line.empty()) return std::nullopt;
      return TextValue(*text, kRegSz);
    }
    if (StartsIgnoringCase(line, "dword:")) {
      const std::optional<std::uint32_t> number = HexNumber(line.substr(6), 8);
      if (!number) return std::nullopt;
      return build_ ? DwordValue(*number) : RegistryValue{};
    }
    if (!StartsIgnoringCase(line, "hex")) return std::nullopt;
    line.remove_prefix(3);
    RegistryValue value;
    value.kind = kRegBinary;
    if (!line.empty() && line.front() == '(') {
      const std::size_t close = line.find(')');
      if (close == std::string_view::npos) return std::nullopt;
      const std::optional<std::uint32_t> kind = HexNumber(line.substr(1, close - 1), 8);
      if (!kind) return std::nullopt;
      value.kind = *kind;
      line.remove_prefix(close + 1);
    }
    if (line.empty() || line.front() != ':') return std::nullopt;
    line.remove_prefix(1);

    // A list that ends in "\" goes on on the next line.
    std::string list(line);
    while (!list.empty() && list.back() == '\\') {
      list.pop_back();
      std::string_view more;
      if (!NextLine(more)) return std::nullopt;
      TrimLine(more);
      list += more;
    }
    if (!HexBytes(list, build_ ? &value.data : nullptr)) return std::nullopt;
    return value;
  }

  std::string_view text_;
  std::size_t at_;
  bool build_ = true;  // values made, not only checked
};

void Tree::ReadValues(std::size_t at, Key& into) const {
  Parser(text_, keys_[at].unread).Values(into);
  if (const auto more = more_unread_.find(at); more != more_unread_.end())
    for (const std::size_t from : more->second) Parser(text_, from).Values(into);
}

// The file's bytes as UTF-8 text: a UTF-8 byte order mark is dropped, UTF-16LE
// with its mark is converted. Nullopt when it is neither clean UTF-8 nor
// clean UTF-16LE.
std::optional<std::string> DecodeFile(std::string_view bytes) {
  std::optional<std::string> text;
  if (bytes.starts_with("\xFF\xFE")) {
    text = FromUtf16(bytes.substr(2));
  } else {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    text = std::string(bytes);
  }
  if (!text || !CleanUtf8(*text)) return std::nullopt;
  return text;
}

// The tree keeps the text, to read each key's values from when it is first
// asked for.
std::optional<Tree> ParseFile(FileText bytes) {
  // UTF-8 is parsed where it lies; only UTF-16LE needs a text of its own.
  if (!std::string_view(bytes).starts_with("\xFF\xFE")) {
    if (std::string_view(bytes).starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
    if (!CleanUtf8(bytes)) return std::nullopt;
  } else if (std::optional<std::string> text = DecodeFile(bytes)) {
    bytes.assign(text->begin(), text->end());
  } else {
    return std::nullopt;
  }
  Tree tree;
  tree.Adopt(std::move(bytes));
  if (!Parser(tree.text()).Parse(tree)) return std::nullopt;
  return tree;
}

// ---------------------------------------------------------------------------
// Writing the file

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A REG_SZ is written as "text" when that reads back as the same bytes: one
// line of text ending with its NUL and holding no other.
std::optional<std::string> PlainText(const RegistryValue& value) {
  if (value.kind != kRegSz) return std::nullopt;
  std::optional<std::string> text = TextOf(value);
  if (!text || text->find_first_of("\r\n") != std::string::npos) return std::nullopt;
  if (TextValue(*text, kRegSz) != value) return std::nullopt;
  return text;
}

void AppendValueLine(std::string& out, const StoredValue& stored) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string line = stored.name.empty() ? "@" : Quoted(stored.name);
  line += '=';
  const RegistryValue& value = stored.value;
  if (std::optional<std::string> text = PlainText(value)) {
    out += line + Quoted(*text) + std::string(kLineEnd);
    return;
  }
  if (value.kind == kRegDword && value.data.size() == 4) {
    char digits[9];
    const auto number = static_cast<std::uint32_t>(ReadInt32LE(value.data, 0));
    std::snprintf(digits, sizeof digits, "%08x", number);
    out += line + "dword:" + digits + std::string(kLineEnd);
    return;
  }
  if (value.kind == kRegBinary) {
    line += "hex:";
  } else {
    char kind[9];
    std::snprintf(kind, sizeof kind, "%x", value.kind);
    line += std::string("hex(") + kind + "):";
  }
  // Wrapped as regedit wraps: no line past the width, the "\" included, and
  // each following line indented by two blanks.
  bool byte_on_line = false;
  for (std::size_t i = 0; i < value.data.size(); ++i) {
    std::string item{kDigits[value.data[i] >> 4], kDigits[value.data[i] & 0xF]};
    if (i + 1 < value.data.size()) item += ',';
    if (byte_on_line && line.size() + item.size() + 1 > kLineWidth) {
      out += line + "\\" + std::string(kLineEnd);
      line = "  ";
    }
    line += item;
    byte_on_line = true;
  }
  out += line + std::string(kLineEnd);
}

std::string Serialise(const Tree& tree) {
  std::string out = std::string(kHeader) + std::string(kLineEnd) + std::string(kLineEnd);
  Key unread{};
  for (std::size_t at = 0; at < tree.keys().size(); ++at) {
    const Key& key = tree.keys()[at];
    if (key.removed) continue;
    out += '[';
    out += RootName(key.root);
    if (const std::string_view path = tree.PathOf(key); !path.empty()) {
      out += '\\';
      out += path;
    }
    out += "]" + std::string(kLineEnd);
    const Key* read = &key;
    if (key.unread != kNoPlace) {
      // Read for the writing only.
      unread.values.clear();
      unread.by_name.reset();
      tree.ReadValues(at, unread);
      read = &unread;
    }
    for (const StoredValue& value : read->values) AppendValueLine(out, value);
    out += kLineEnd;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Files

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
  bool Close() {
    const int fd = std::exchange(fd_, -1);
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where a save puts the file: `path` followed through symbolic links to the
// file at the end of the chain, or to the missing name a dangling link
// names, so that a store file kept as a link (into a folder of dotfiles, say)
// stays one. A relative link counts from the link's own folder. Nullopt for
// a chain that cannot be read or goes round.
std::optional<std::string> FollowLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
      if (errno == ENOENT) return path;
      return std::nullopt;
    }
    if (!S_ISLNK(info.st_mode)) return path;
    std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
    while (true) {
      const ssize_t size = ::readlink(path.c_str(), target.data(), target.size());
      if (size < 0) return std::nullopt;
      if (static_cast<std::size_t>(size) < target.size()) {
        target.resize(static_cast<std::size_t>(size));
        break;
      }
      target.resize(target.size() * 2);
    }
    if (target.empty()) return std::nullopt;
    if (target.front() != '/') {
      const std::string folder = FolderOf(path);
      target = (folder == "/" ? "" : folder) + "/" + target;
    }
    path = std::move(target);
  }
  return std::nullopt;
}

// Whether this user may change the file: write it, and make and rename files
// in its folder; when the file or its folder is missing, whether they can be
// made, in the nearest folder above that there is.
bool MayChange(const std::string& file) {
  const auto allowed = [](const std::string& path, int what) {
    return ::faccessat(AT_FDCWD, path.c_str(), what, AT_EACCESS) == 0;
  };
  struct stat info {};
  if (::stat(file.c_str(), &info) == 0 && !allowed(file, W_OK)) return false;
  std::string folder = FolderOf(file);
  while (::stat(folder.c_str(), &info) != 0) {
    if (errno != ENOENT) return false;
    const std::string parent = FolderOf(folder);
    if (parent == folder) return false;
    folder = parent;
  }
  return S_ISDIR(info.st_mode) && allowed(folder, W_OK | X_OK);
}

// The folder and its missing parents, each made only for this user.
bool MakeFolders(const std::string& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  const std::string parent = FolderOf(folder);
  if (parent != folder && !MakeFolders(parent)) return false;
  if (::mkdir(folder.c_str(), 0700) == 0) return true;
  return errno == EEXIST && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

enum class ReadResult { kRead, kMissing, kFailed };

ReadResult ReadWhole(const std::string& path, FileText& bytes, mode_t* mode = nullptr) {
  bytes.clear();
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return errno == ENOENT ? ReadResult::kMissing : ReadResult::kFailed;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return ReadResult::kFailed;
  if (mode) *mode = info.st_mode & 07777;
  // Read straight into the text, then on in pieces while the file grows.
  const auto size = static_cast<std::size_t>(info.st_size);
  bytes.resize(size);
  for (std::size_t got = 0; got < size;) {
    const ssize_t n = ::read(fd.get(), bytes.data() + got, size - got);
    if (n == 0) {
      bytes.resize(got);
      return ReadResult::kRead;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      return ReadResult::kFailed;
    }
    got += static_cast<std::size_t>(n);
  }
  char buffer[1 << 14];
  while (true) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got == 0) return ReadResult::kRead;
    if (got < 0) {
      if (errno == EINTR) continue;
      return ReadResult::kFailed;
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

std::string TemporaryPrefix(const std::string& path) { return path + ".tmp-"; }

// Temporary files a commit cut short (a crash, a kill) left behind. Only the
// holder of the lock writes one, so while we hold it every one is stale.
void RemoveStaleTemporaries(const std::string& path) {
  const std::string folder = FolderOf(path);
  const std::string prefix = BaseNameOf(TemporaryPrefix(path));
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.starts_with(prefix)) ::unlink((folder + "/" + std::string(name)).c_str());
  }
  ::closedir(dir);
}

// Writes `text` to a new file beside `path`, flushes it to the disk and puts
// it in place of `path` in one step. On failure `path` is as it was.
bool ReplaceFile(const std::string& path, std::string_view text, std::optional<mode_t> mode) {
  std::string temporary = TemporaryPrefix(path) + "XXXXXX";
  Descriptor fd(::mkstemp(temporary.data()));
  if (fd.get() < 0) return false;
  const bool written = WriteAll(fd.get(), text) && (!mode || ::fchmod(fd.get(), *mode) == 0) &&
                       ::fsync(fd.get()) == 0 && fd.Close();
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  Descriptor folder(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return false;
  // Some file systems cannot flush a folder; the rename itself has been done.
  return ::fsync(folder.get()) == 0 || errno == EINVAL;
}

// Takes the exclusive lock on the lock file beside the store file, waiting
// for it; it is held as long as `lock` stays open.
bool TakeLock(const std::string& path, Descriptor& lock) {
  lock.Reset(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (lock.get() < 0) return false;
  while (::flock(lock.get(), LOCK_EX) != 0)
    if (errno != EINTR) return false;
  return true;
}

std::string Stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

// Moves the file to a name of its own that no file has yet; the new name, or
// nullopt when it could not be moved.
std::optional<std::string> MoveAside(const std::string& path) {
  const std::string base = path + ".broken-" + Stamp();
  for (int number = 1; number < 10000; ++number) {
    const std::string name = number == 1 ? base : base + "-" + std::to_string(number);
    // A link is made only under a free name, so no other file is replaced.
    if (::link(path.c_str(), name.c_str()) == 0) {
      ::unlink(path.c_str());
      return name;
    }
    if (errno == EEXIST) continue;
    // A file system without links: check, then rename.
    struct stat info {};
    if (::lstat(name.c_str(), &info) == 0) continue;
    if (errno == ENOENT && ::rename(path.c_str(), name.c_str()) == 0) return name;
    return std::nullopt;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// The store

class FileStore final : public RegistryStore {
 public:
  explicit FileStore(std::string path) : path_(std::move(path)) {
    Load();
    // Keys open for full access, reading and writing, as on Windows: a store
    // this user may read but not change opens none.
    const std::optional<std::string> target = FollowLinks(path_);
    read_only_ = !target || !MayChange(*target);
  }

  Open OpenKey(RegistryRoot root, std::string_view path, bool create) override {
    if (refusing_ || read_only_) return Open::kDenied;
    const std::string normal = NormalisedKeyPath(path);
    if (!Storable(normal)) return create ? Open::kDenied : Open::kMissing;
    if (tree_.Exists(root, normal)) return Open::kOk;
    if (!create) return Open::kMissing;
    tree_.Create(root, normal);
    changes_.push_back(Change{root, normal, std::nullopt, false});
    return Open::kOk;
  }

  std::optional<RegistryValue> ReadValue(RegistryRoot root, std::string_view path,
                                         std::string_view name) override {
    if (refusing_) return std::nullopt;
    const Key* key = tree_.Find(root, NormalisedKeyPath(path));
    if (!key) return std::nullopt;
    const RegistryValue* value = Tree::Get(*key, name);
    if (!value) return std::nullopt;
    return *value;
  }

  bool WriteValue(RegistryRoot root, std::string_view path, std::string_view name,
                  const RegistryValue& value) override {
    if (refusing_ || read_only_ || !Storable(name)) return false;
    const std::string normal = NormalisedKeyPath(path);
    if (!tree_.Exists(root, normal)) return false;
    Tree::Set(tree_.Create(root, normal), name, value);
    changes_.push_back(Change{root, normal, StoredValue{std::string(name), value}, false});
    return true;
  }

  std::vector<std::string> SubKeys(RegistryRoot root, std::string_view path) override {
    if (refusing_) return {};
    const std::string normal = NormalisedKeyPath(path);
    if (!tree_.Exists(root, normal)) return {};
    return tree_.SubKeys(root, normal);
  }

  std::vector<std::pair<std::string, RegistryValue>> Values(RegistryRoot root,
                                                            std::string_view path) override {
    std::vector<std::pair<std::string, RegistryValue>> values;
    if (refusing_) return values;
    if (const Key* key = tree_.Find(root, NormalisedKeyPath(path)))
      for (const StoredValue& each : key->values) values.emplace_back(each.name, each.value);
    return values;
  }

  bool DeleteKey(RegistryRoot root, std::string_view path) override {
    if (refusing_ || read_only_) return false;
    const std::string normal = NormalisedKeyPath(path);
    if (!tree_.Delete(root, normal)) return false;
    changes_.push_back(Change{root, normal, std::nullopt, true});
    return true;
  }

  bool Commit() override {
    if (refusing_) return false;
    if (changes_.empty()) return true;
    if (!MakeFolders(FolderOf(path_))) return false;
    Descriptor lock;
    if (!TakeLock(path_, lock)) return false;
    // The lock stays beside the name the store was opened with; the new file
    // goes where the links lead.
    const std::optional<std::string> target = FollowLinks(path_);
    if (!target) return false;
    RemoveStaleTemporaries(*target);

    FileText bytes;
    mode_t mode = 0;
    Tree merged;
    switch (ReadWhole(path_, bytes, &mode)) {
      case ReadResult::kFailed:
        return false;
      case ReadResult::kMissing:
        mode = 0;
        break;
      case ReadResult::kRead: {
        std::optional<Tree> read = ParseFile(std::move(bytes));
        if (!read) {
          Refuse();
          return false;
        }
        merged = std::move(*read);
        break;
      }
    }
    for (const Change& change : changes_) {
      // A key another program gave a subkey meanwhile stays, with it.
      if (change.deleted) {
        merged.Delete(change.root, change.path);
        continue;
      }
      Key& key = merged.Create(change.root, change.path);
      if (change.value) Tree::Set(key, change.value->name, change.value->value);
    }
    if (!ReplaceFile(*target, Serialise(merged),
                     mode ? std::optional<mode_t>(mode) : std::nullopt))
      return false;
    tree_ = std::move(merged);
    changes_.clear();
    return true;
  }

  const std::optional<std::string>& moved_to() const { return moved_to_; }

 private:
  // A key made, a value written, or a key deleted; applied in this order.
  struct Change {
    RegistryRoot root;
    std::string path;
    std::optional<StoredValue> value;
    bool deleted;
  };

  void Load() {
    // A file that does not parse is looked at again under the lock: another
    // program may be replacing it just now.
    FileText bytes;
    Descriptor lock;
    for (const bool locked : {false, true}) {
      if (locked && !TakeLock(path_, lock)) {
        refusing_ = true;
        return;
      }
      switch (ReadWhole(path_, bytes)) {
        case ReadResult::kMissing:
          return;
        case ReadResult::kFailed:
          refusing_ = true;
          return;
        case ReadResult::kRead:
          break;
      }
      if (std::optional<Tree> read = ParseFile(std::move(bytes))) {
        tree_ = std::move(*read);
        return;
      }
    }
    Refuse();
  }

  // The file cannot be parsed: it goes aside, never to be overwritten, and
  // the store opens nothing any more.
  void Refuse() {
    moved_to_ = MoveAside(path_);
    refusing_ = true;
    changes_.clear();
  }

  std::string path_;
  Tree tree_;
  std::vector<Change> changes_;
  bool refusing_ = false;
  bool read_only_ = false;  // this user may not change the file
  std::optional<std::string> moved_to_;
};

}  // namespace

std::string DefaultStorePath() {
  std::string config;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is not to be used.
  if (xdg && xdg[0] == '/') {
    config = xdg;
  } else {
    std::string home;
    if (const char* env = std::getenv("HOME"); env && env[0] != '\0') {
      home = env;
    } else {
      long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
      std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
      passwd entry{};
      passwd* found = nullptr;
      if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
          found->pw_dir)
        home = found->pw_dir;
    }
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    config = (home == "/" ? "" : home) + "/.config";
  }
  while (config.size() > 1 && config.back() == '/') config.pop_back();
  return config + "/pixloom/registry.reg";
}

std::optional<std::string> RewriteStoreFile(std::string_view bytes) {
  const std::optional<Tree> tree = ParseFile(FileText(bytes));
  if (!tree) return std::nullopt;
  return Serialise(*tree);
}

std::unique_ptr<RegistryStore> OpenFileStore(const std::string& path) {
  return std::make_unique<FileStore>(path);
}

std::optional<std::string> BrokenFileMovedTo(const RegistryStore& store) {
  const auto* file_store = dynamic_cast<const FileStore*>(&store);
  if (!file_store) return std::nullopt;
  return file_store->moved_to();
}

}  // namespace pixloom
