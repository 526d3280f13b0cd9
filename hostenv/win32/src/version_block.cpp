/*
 * Builds and searches Windows version resource blocks. build_version_block lays out a root
 * VS_VERSION_INFO node with optional fixed file info. When strings exist, a StringFileInfo node
 * holds one string table of name and text pairs, and a VarFileInfo Translation entry derived from
 * the table's name always follows. BlockWriter appends nodes depth first, writing a zero length
 * that end_node patches once the children are in, so each begin_node needs a matching end_node in
 * reverse order. find_version_value walks a path of keys down the block, while Node::read checks
 * each header and key against the bounds of the node's parent.
 */
#include "version_block.h"

#include <cstring>

namespace hostenv::win32::detail {
namespace {

// Type word values: text values count UTF-16 units and binary values count bytes.
constexpr WORD text_node = 1;
constexpr WORD binary_node = 0;
// Length, value length and type, two bytes each.
constexpr size_t node_header_bytes = 6;

// Rounds up to a multiple of 4: 5, 6, 7 and 8 all give 8.
size_t align4(size_t offset) { return (offset + 3) & ~size_t{3}; }

// memcpy reads a word at any alignment.
WORD read_word(const uint8_t* at) {
  WORD value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

class BlockWriter {
 public:
  // Starts a node; end_node closes it once its children are written.
  size_t begin_node(std::u16string_view key, WORD type, const void* value, size_t value_bytes, WORD value_length) {
    // Each node starts on a 4-byte boundary; this padding lies before start, so it counts toward
    // the parent's length, not this node's.
    pad();
    const size_t start = bytes_.size();
    // Length placeholder, patched by end_node.
    put_word(0);
    // Passed apart from value_bytes, because text values count UTF-16 units while value_bytes
    // counts bytes.
    put_word(value_length);
    put_word(type);
    put(key.data(), key.size() * sizeof(char16_t));
    // The key's terminator.
    put_word(0);
    pad();
    put(value, value_bytes);
    return start;
  }

  void end_node(size_t start) {
    // Covers the header, key, value and every child written since begin_node.
    const WORD length = static_cast<WORD>(bytes_.size() - start);
    std::memcpy(bytes_.data() + start, &length, sizeof length);
  }

  std::vector<uint8_t> take() { return std::move(bytes_); }

 private:
  void put(const void* data, size_t size) {
    const auto* first = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), first, first + size);
  }
  void put_word(WORD word) { put(&word, sizeof word); }
  void pad() { bytes_.resize(align4(bytes_.size())); }

  std::vector<uint8_t> bytes_;
};

VS_FIXEDFILEINFO fixed_info_of(const FileVersionResource& resource) {
  const auto& file = resource.file_version;
  const auto& product = resource.product_version;
  VS_FIXEDFILEINFO info{};
  info.dwSignature = VS_FFI_SIGNATURE;
  info.dwStrucVersion = VS_FFI_STRUCVERSION;
  info.dwFileVersionMS = DWORD{file[0]} << 16 | file[1];
  info.dwFileVersionLS = DWORD{file[2]} << 16 | file[3];
  info.dwProductVersionMS = DWORD{product[0]} << 16 | product[1];
  info.dwProductVersionLS = DWORD{product[2]} << 16 | product[3];
  info.dwFileFlagsMask = 0x3F;
  info.dwFileOS = 0x00040004;  // VOS_NT_WINDOWS32
  info.dwFileType = 2;         // VFT_DLL
  return info;
}

// The Translation entry: language in the low word, code page in the high word, both taken
// from the string table's eight hexadecimal digits.
DWORD translation_of(std::u16string_view table) {
  // Units that are not hexadecimal digits count as 0, and only the last eight digits stay in the
  // DWORD. Table 040904B0 gives digits 0x040904B0 and Translation 0x04B00409.
  DWORD digits = 0;
  for (char16_t unit : table) {
    const int digit = unit >= u'0' && unit <= u'9'   ? unit - u'0'
                      : unit >= u'a' && unit <= u'f' ? unit - u'a' + 10
                      : unit >= u'A' && unit <= u'F' ? unit - u'A' + 10
                                                     : 0;
    digits = digits << 4 | static_cast<DWORD>(digit);
  }
  return (digits >> 16) | (digits << 16);
}

// Folds only ASCII letters, so keys compare without regard to ASCII case.
char16_t fold(char16_t unit) { return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + 32) : unit; }

bool same_key(const char16_t* key, size_t key_units, std::u16string_view wanted) {
  if (key_units != wanted.size()) return false;
  for (size_t i = 0; i < key_units; ++i) {
    if (fold(key[i]) != fold(wanted[i])) return false;
  }
  return true;
}

// One node of a block, checked against the end of its parent.
struct Node {
  const uint8_t* start;
  size_t length;
  WORD value_length;
  WORD type;
  const char16_t* key;
  size_t key_units;
  size_t value_offset;
  size_t children_offset;

  static bool read(const uint8_t* start, size_t room, Node& node) {
    // The header must fit in what remains of the parent.
    if (room < node_header_bytes) return false;
    node.start = start;
    node.length = read_word(start);
    node.value_length = read_word(start + 2);
    node.type = read_word(start + 4);
    // The length must cover the header and stay inside the parent.
    if (node.length < node_header_bytes || node.length > room) return false;
    node.key = reinterpret_cast<const char16_t*>(start + node_header_bytes);
    const size_t key_room = (node.length - node_header_bytes) / sizeof(char16_t);
    node.key_units = 0;
    while (node.key_units < key_room && node.key[node.key_units] != 0) ++node.key_units;
    // A key with no terminator inside the node makes the block malformed.
    if (node.key_units == key_room) return false;
    node.value_offset = align4(node_header_bytes + (node.key_units + 1) * sizeof(char16_t));
    // A text value's length counts UTF-16 units, so it is doubled into bytes.
    const size_t value_bytes = node.type == text_node ? node.value_length * sizeof(char16_t) : node.value_length;
    node.children_offset = align4(node.value_offset + value_bytes);
    // Only the value must end within the node; a node without children may have children_offset at
    // or past its length.
    return node.value_offset + value_bytes <= node.length;
  }

  bool find_child(std::u16string_view key, Node& child) const {
    // Siblings follow each other at 4-byte boundaries, and each child's room is what remains of
    // this node, so no child overruns its parent.
    for (size_t offset = children_offset; offset < length; offset = align4(offset + child.length)) {
      // A malformed child ends the search as not found.
      if (!read(start + offset, length - offset, child)) return false;
      if (same_key(child.key, child.key_units, key)) return true;
    }
    return false;
  }
};

}  // namespace

std::vector<uint8_t> build_version_block(const FileVersionResource& resource) {
  BlockWriter writer;
  const VS_FIXEDFILEINFO info = fixed_info_of(resource);
  // Without fixed info the root has no value, so a path of "\" alone finds nothing.
  const size_t root = resource.has_fixed_info
                          ? writer.begin_node(u"VS_VERSION_INFO", binary_node, &info, sizeof info, sizeof info)
                          : writer.begin_node(u"VS_VERSION_INFO", binary_node, nullptr, 0, 0);
  if (!resource.strings.empty()) {
    const size_t string_file_info = writer.begin_node(u"StringFileInfo", text_node, nullptr, 0, 0);
    const size_t table = writer.begin_node(resource.string_table, text_node, nullptr, 0, 0);
    for (const auto& [name, text] : resource.strings) {
      // Texts are stored with their terminator, which value_length counts: "1.0" has value length
      // 4 and takes 8 bytes.
      const size_t string = writer.begin_node(name, text_node, text.c_str(), (text.size() + 1) * sizeof(char16_t),
                                              static_cast<WORD>(text.size() + 1));
      writer.end_node(string);
    }
    writer.end_node(table);
    writer.end_node(string_file_info);
  }
  const size_t var_file_info = writer.begin_node(u"VarFileInfo", text_node, nullptr, 0, 0);
  const DWORD translation = translation_of(resource.string_table);
  const size_t var = writer.begin_node(u"Translation", binary_node, &translation, sizeof translation, sizeof translation);
  writer.end_node(var);
  writer.end_node(var_file_info);
  writer.end_node(root);
  return writer.take();
}

bool find_version_value(const void* block, std::u16string_view path, VersionValue& value) {
  const auto* start = static_cast<const uint8_t*>(block);
  Node node;
  // The root's own length word bounds the whole walk.
  if (!Node::read(start, read_word(start), node)) return false;
  while (!path.empty()) {
    while (!path.empty() && path.front() == u'\\') path.remove_prefix(1);
    if (path.empty()) break;
    const size_t end = path.find(u'\\');
    const std::u16string_view key = path.substr(0, end);
    // The rest keeps its leading separator, which the next pass strips.
    path = end == std::u16string_view::npos ? std::u16string_view{} : path.substr(end);
    Node child;
    if (!node.find_child(key, child)) return false;
    node = child;
  }
  // Nodes without a value, such as StringFileInfo, give false.
  if (node.value_length == 0) return false;
  // Points into the caller's block and is valid only while that block is.
  value = VersionValue{node.start + node.value_offset, node.value_length};
  return true;
}

}  // namespace hostenv::win32::detail
