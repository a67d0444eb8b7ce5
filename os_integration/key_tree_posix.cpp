/*
 * Keeps the registry's keys as one growing list of sections, in the order they were first met, and
 * finds them in two ways. A hash table leads from a whole path, letter case aside, to its section.
 * A tree of nodes, built when a question first needs it, tells what lies below a key and which
 * keys exist only as parents of others. SectionOf adds to the list and the table, and to the nodes
 * once they are made. A removed section is only marked, so the places of the others stay valid.
 */
#include "os_integration/key_tree.h"

#include <algorithm>

#include "core/model/paths.h"

namespace pixloom::reg {
namespace {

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

// FNV-1a of the root and the folded path.
std::uint64_t HashOf(RegistryRoot root, std::string_view path) {
  std::uint64_t hash = 14695981039346656037u ^ static_cast<std::uint64_t>(root);
  for (char c : path) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
  }
  return hash;
}

// Counts from 0: index 1 of "A\B\C" gives "B". The index must lie within the path.
std::string_view Component(std::string_view path, std::size_t index) {
  for (; index > 0; --index) path.remove_prefix(path.find('\\') + 1);
  return path.substr(0, path.find('\\'));
}

}  // namespace

// A key may have several sections in the text. They are read in file order, so a value set again
// in a later one wins.
void Tree::ReadValues(std::size_t at, Key& into) const {
  reader_(text_, keys_[at].unread, into);
  if (const auto more = more_unread_.find(at); more != more_unread_.end())
    for (const std::size_t from : more->second) reader_(text_, from, into);
}

Key* Tree::Find(RegistryRoot root, std::string_view path) {
  const std::size_t at = SectionAt(root, path);
  if (at == kNone) return nullptr;
  return &Read(at);
}

bool Tree::Exists(RegistryRoot root, std::string_view path) {
  // The lookup by hash comes first, as it needs no nodes. They are asked only about a key without
  // a section: "A" exists when just "A\B" is written.
  if (path.empty() || SectionAt(root, path) != kNone) return true;
  MakeNodes();
  const std::size_t node = NodeOf(KeyId(root, path));
  return node != kNone && nodes_[node].live > 0;
}

Key& Tree::ParsedSection(RegistryRoot root, std::string_view path, std::size_t from) {
  // A path that lies within text_ is kept as an offset, without a copy: text at 1000 and path at
  // 1040 give 40. A normalised path lies elsewhere and is copied into made_.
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

Key& Tree::Create(RegistryRoot root, const std::string& path) {
  // Gives each parent a section of its own: "A\B\C" first makes "A", then "A\B".
  for (std::size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 1))
    SectionOf(root, path.substr(0, at));
  return Section(root, path);
}

std::vector<std::string> Tree::SubKeys(RegistryRoot root, std::string_view path) {
  MakeNodes();
  const std::size_t node = NodeOf(KeyId(root, path));
  if (node == kNone) return {};
  // Each subkey is named as the first section at or below it names it.
  std::vector<std::pair<std::size_t, std::size_t>> firsts;  // section, subkey's node
  // Sorting by first section lists the subkeys in the order the sections were added, not by name.
  for (const std::size_t child : nodes_[node].children)
    if (nodes_[child].live > 0) firsts.emplace_back(FirstSection(child), child);
  std::sort(firsts.begin(), firsts.end());
  std::vector<std::string> names;
  names.reserve(firsts.size());
  for (const auto& [section, child] : firsts)
    names.emplace_back(Component(PathOf(keys_[section]), nodes_[child].depth - 1));
  return names;
}

RegistryResult Tree::Delete(RegistryRoot root, const std::string& path) {
  if (path.empty()) return Fail(RegistryError::kMissing);
  MakeNodes();
  const std::size_t node = NodeOf(KeyId(root, path));
  if (node == kNone || nodes_[node].live == 0) return Fail(RegistryError::kMissing);
  // The count includes the key's own section, so anything beyond that one lies below. A key with a
  // section and one subkey has 2 > 1 and is refused.
  if (nodes_[node].live > (nodes_[node].key != kNone ? 1u : 0u))
    return Fail(RegistryError::kDenied);  // subkeys
  // A parent known only through this key would vanish with it, so the parents get their sections
  // before the removal.
  if (const std::size_t slash = path.rfind('\\'); slash != std::string::npos)
    Create(root, path.substr(0, slash));
  Remove(root, path);
  return {};
}

// Takes the key and everything below it, and does nothing when it is missing. The nodes stay with
// a count of 0; a key made again reuses its node but gets a new section at the end of the list.
void Tree::Remove(RegistryRoot root, std::string_view path) {
  MakeNodes();
  const std::size_t top = NodeOf(KeyId(root, path));
  if (top == kNone || nodes_[top].live == 0) return;
  // Saved now, because the loop sets the count to 0 and the ancestors must still be lowered by it.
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

// The result points into the key's values, so a later Set or Unset may leave it stale.
const RegistryValue* Tree::Get(const Key& key, std::string_view name) {
  const std::size_t at = Place(key, name);
  return at == kNone ? nullptr : &key.values[at].value;
}

void Tree::Set(Key& key, std::string_view name, const RegistryValue& value) {
  // A value written again keeps its place and the spelling of its name.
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

void Tree::Unset(Key& key, std::string_view name) {
  const std::size_t at = Place(key, name);
  if (at == kNone) return;
  key.values.erase(key.values.begin() + static_cast<std::ptrdiff_t>(at));
  // Erasing moves every later value down by one, so the places in the index no longer hold.
  key.by_name.reset();
  if (key.values.size() >= kIndexedValues) Index(key);
}

std::size_t Tree::SectionAt(RegistryRoot root, std::string_view path) const {
  return SectionAt(root, path, HashOf(root, path));
}

std::size_t Tree::SectionAt(RegistryRoot root, std::string_view path, std::uint64_t hash) const {
  if (slots_.empty()) return kNone;
  const std::size_t mask = slots_.size() - 1;
  const auto check = static_cast<std::uint32_t>(hash >> 32);
  // The search ends because Enter keeps free slots. The upper half of the hash passes over most
  // other keys cheaply, but equal hashes prove nothing, so root and path are compared too.
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    if (slots_[slot].key == 0) return kNone;
    if (slots_[slot].check != check) continue;
    const Key& key = keys_[slots_[slot].key - 1];
    if (!key.removed && key.root == root && EqualsIgnoringAsciiCase(PathOf(key), path))
      return slots_[slot].key - 1;
  }
}

void Tree::Enter(std::size_t at, std::uint64_t hash) {
  // Keeps the table at most about half full: with 16 slots, a ninth entry makes it grow to 32.
  // Slots of removed keys count as used until then, since freeing one would cut off searches that
  // pass it.
  if ((used_ + 1) * 2 > slots_.size()) Rehash(std::max<std::size_t>(used_ + 1, 8));
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = hash & mask;
  while (slots_[slot].key != 0) slot = (slot + 1) & mask;
  // The place is stored plus one, as 0 marks a free slot.
  slots_[slot] = Slot{static_cast<std::uint32_t>(at + 1), static_cast<std::uint32_t>(hash >> 32)};
  ++used_;
}

void Tree::Rehash(std::size_t sections) {
  // The size stays a power of two, which the masks rely on.
  std::size_t size = 16;
  while (size < sections * 2) size *= 2;
  if (size <= slots_.size()) return;
  slots_.assign(size, Slot{});
  used_ = 0;
  for (std::size_t at = 0; at < keys_.size(); ++at)
    if (!keys_[at].removed) Enter(at, HashOf(keys_[at].root, PathOf(keys_[at])));
}

std::size_t Tree::SectionOf(RegistryRoot root, std::string_view path,
                            std::optional<std::size_t> in_text) {
  const std::uint64_t hash = HashOf(root, path);
  if (const std::size_t at = SectionAt(root, path, hash); at != kNone) return at;
  const std::size_t at = keys_.size();
  Key key{root,
          false,
          !in_text,
          static_cast<std::uint32_t>(path.size()),
          in_text.value_or(made_.size()),
          {},
          nullptr,
          kNoPlace};
  // Appended after the key took made_.size() as its offset, which is where this path now begins.
  if (!in_text) made_.append(path);
  keys_.push_back(std::move(key));
  Enter(at, hash);
  if (nodes_made_) Attach(at);
  return at;
}

void Tree::Attach(std::size_t at) {
  const std::size_t node = MakeNode(KeyId(keys_[at].root, PathOf(keys_[at])));
  nodes_[node].key = at;
  // Each node counts the sections at or below it, so a new one raises the count up to the root.
  for (std::size_t up = node; up != kNone; up = nodes_[up].parent) ++nodes_[up].live;
}

void Tree::MakeNodes() {
  if (nodes_made_) return;
  nodes_made_ = true;
  for (std::size_t at = 0; at < keys_.size(); ++at)
    if (!keys_[at].removed) Attach(at);
}

std::size_t Tree::NodeOf(std::string_view id) const {
  const auto found = ids_.find(id);
  return found == ids_.end() ? kNone : found->second;
}

// Makes missing parents first: "2a\b" needs "2a", which needs the root "2". Nodes are named by
// index, as adding one may move the others.
std::size_t Tree::MakeNode(std::string_view id) {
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

std::size_t Tree::FirstSection(std::size_t top) const {
  std::size_t first = kNone;
  std::vector<std::size_t> pending{top};
  while (!pending.empty()) {
    const Node& node = nodes_[pending.back()];
    pending.pop_back();
    if (node.live == 0) continue;
    // A node without a section holds kNone, which must be the largest index for min to pass over
    // it.
    first = std::min(first, node.key);
    pending.insert(pending.end(), node.children.begin(), node.children.end());
  }
  return first;
}

std::size_t Tree::Place(const Key& key, std::string_view name) {
  if (key.by_name) {
    const auto found = key.by_name->find(std::string_view(Folded(name)));
    return found == key.by_name->end() ? kNone : found->second;
  }
  // Without an index the values are few, and a plain search does.
  for (std::size_t at = 0; at < key.values.size(); ++at)
    if (EqualsIgnoringAsciiCase(key.values[at].name, name)) return at;
  return kNone;
}

void Tree::Index(Key& key) {
  key.by_name = std::make_unique<TextMap<std::size_t>>();
  key.by_name->reserve(key.values.size());
  for (std::size_t at = 0; at < key.values.size(); ++at)
    key.by_name->emplace(Folded(key.values[at].name), at);
}

}  // namespace pixloom::reg
