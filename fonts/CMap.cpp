/*
 * Builds and queries a trie with one 256-entry node per code byte, which maps character codes to
 * CIDs or UTF-16 units. Code-space ranges go in first through InsertCodespace, which pre-marks
 * entries with "n more bytes" tags. Mappings then go through AddRange, which checks the code
 * length and runs the Walk template over the block, taking each leaf's entry from a source class.
 * Child nodes and multi-unit runs are kept by slot in slots_, and their entries carry the slot
 * number above the tag bits. Nodes and runs come from the arena and are charged to the allowance
 * first. Lookup follows entries down from the root one byte per level, and VisitShortCodes reads
 * the one- and two-byte leaves the same way.
 */
#include "fonts/CMap.h"

#include <algorithm>
#include <cstring>

#include "runtime/errors/ErrorTrap.h"
#include "runtime/threads/Scheduler.h"
#include "runtime/memory/TransientBlocks.h"

namespace fonts {
namespace {

// Tag values in the low two bits of an entry; tag 0 is the empty entry, which a node zeroed by
// NewNode holds at every byte.
constexpr uint32_t kTagValue = 1;
constexpr uint32_t kTagRun = 2;
constexpr uint32_t kTagMore = 3;
// Upper parts of a tag-3 entry from here on name a child slot.
constexpr uint32_t kFirstChild = 5;


// The byte of `code` at level `remaining`, counted from the last byte: for code 0x1234, remaining
// 2 gives 0x12 and remaining 1 gives 0x34.
uint32_t ByteAt(uint32_t code, uint32_t remaining) {
  return (code >> (8 * (remaining - 1))) & 0xFF;
}

// Shifts the value above the two tag bits, so values up to kMaxValue fit the 30 upper bits.
uint32_t ValueEntry(uint32_t value) { return (value << 2) | kTagValue; }

void CheckCodeBytes(uint32_t bytes) {
  if (bytes < 1 || bytes > 4) runtime::ThrowMalformed();
}

// Destination bytes as UTF-16 units: big-endian pairs, an odd last byte a
// unit of its own.
uint32_t UnitsFromBytes(const uint8_t* bytes, uint32_t length, char16_t* units) {
  // `units` needs room for (length + 1) / 2 units: bytes 01 02 03 give units 0x0102 and 0x0003.
  uint32_t count = 0;
  uint32_t i = 0;
  for (; i + 1 < length; i += 2) {
    units[count++] = static_cast<char16_t>((bytes[i] << 8) | bytes[i + 1]);
  }
  if (i < length) units[count++] = bytes[i];
  return count;
}

}  // namespace

// Bytes 0x81 0x40 give 0x8140; the length is checked before any byte is read.
uint32_t CodeFromBytes(const uint8_t* bytes, uint32_t length) {
  CheckCodeBytes(length);
  uint32_t code = 0;
  for (uint32_t i = 0; i < length; ++i) code = (code << 8) | bytes[i];
  return code;
}

// What a range walk stores at each leaf, in walk order: each source has
// `bool Next(CMap&, uint32_t* entry)`, the entry of the next leaf, false
// when there is none. The walk is a template over the source: a built-in
// map adds tens of thousands of records, a call per leaf each.
class CMap::CidLeaves final {
 public:
  explicit CidLeaves(uint32_t first) : next_(first) {}
  bool Next(CMap&, uint32_t* entry) {
    // Each leaf takes the next CID, so a block starting at CID 100 writes 100, 101, 102; the check
    // stops the count before it outgrows the 30 upper bits.
    if (next_ > kMaxValue) runtime::ThrowMalformed();
    *entry = ValueEntry(next_++);
    return true;
  }

 private:
  uint32_t next_;
};

class CMap::SameLeaves final {
 public:
  // Every leaf of the block gets the same prepared entry.
  explicit SameLeaves(uint32_t entry) : entry_(entry) {}
  bool Next(CMap&, uint32_t* entry) {
    *entry = entry_;
    return true;
  }

 private:
  uint32_t entry_;
};

class CMap::BfLeaves final {
 public:
  BfLeaves(const uint8_t* bytes, uint32_t length) {
    // An empty destination has no last unit to advance, so length 0 is refused along with overlong
    // ones.
    if (length == 0 || length > kMaxDestinationBytes) runtime::ThrowMalformed();
    count_ = UnitsFromBytes(bytes, length, units_);
  }
  // DestinationEntry copies a multi-unit destination into a new run, so advancing units_
  // afterwards leaves the runs already written unchanged.
  bool Next(CMap& map, uint32_t* entry) {
    *entry = map.DestinationEntry(units_, count_);
    // The last unit advances with the code (within its 16 bits).
    units_[count_ - 1] = static_cast<char16_t>(units_[count_ - 1] + 1);
    return true;
  }

 private:
  char16_t units_[kMaxDestinationBytes];
  uint32_t count_ = 0;
};

// A destination of one unit, the common case of the built-in UCS2 maps:
// BfLeaves' result without its unit buffer.
class CMap::UnitLeaves final {
 public:
  explicit UnitLeaves(char16_t unit) : unit_(unit) {}
  bool Next(CMap&, uint32_t* entry) {
    *entry = ValueEntry(unit_);
    // The unit advances once per code and wraps within 16 bits, as BfLeaves' last unit does.
    unit_ = static_cast<char16_t>(unit_ + 1);
    return true;
  }

 private:
  char16_t unit_;
};

class CMap::ListLeaves final {
 public:
  explicit ListLeaves(const runtime::ValueList& strings) : strings_(strings) {}
  bool Next(CMap& map, uint32_t* entry) {
    // An exhausted list or a non-string element makes Walk return false up the recursion; the
    // codes of the block not yet reached keep their previous entries.
    if (index_ >= strings_.count) return false;
    const runtime::ObjectValue& item = strings_.items[index_++];
    if (!item.Is(runtime::ObjectTag::kString)) return false;
    const runtime::ByteString& string = *item.payload.bytes;
    if (string.length == 0 || string.length > kMaxDestinationBytes) runtime::ThrowMalformed();
    char16_t units[kMaxDestinationBytes];
    const uint32_t n = UnitsFromBytes(string.Bytes(), string.length, units);
    *entry = map.DestinationEntry(units, n);
    return true;
  }

 private:
  const runtime::ValueList& strings_;
  uint32_t index_ = 0;
};

CMap* CMap::New(runtime::LibraryContext* context, CMapDestination kind,
                runtime::ByteAllowance* allowance) {
  return runtime::NewObject<CMap>(context, context, kind, allowance);
}

CMap::CMap(runtime::LibraryContext* context, CMapDestination kind,
           runtime::ByteAllowance* allowance)
    : context_(context),
      allowance_(runtime::ByteAllowanceRef::Share(context, allowance)),
      arena_(context, 4096, 1024),
      kind_(kind),
      slots_(arena_, 16) {
  // The root has no parent, so it starts with an inverted range and every entry empty; NewNode
  // does not use `remaining` for it.
  root_ = NewNode(nullptr, 1);
}

CMap::~CMap() {
  // Gives back the running total that ChargeBeforeAllocating built up.
  if (allowance_) allowance_->GiveBack(charged_);
}

void CMap::ChargeBeforeAllocating(uint32_t bytes) {
  // Without an allowance nothing is counted and charged_ stays 0.
  if (!allowance_) return;
  allowance_->Charge(bytes);
  charged_ += bytes;
}

CMap::Node* CMap::NewNode(const Node* parent, uint32_t remaining) {
  if (nodeCount_ >= kMaxNodes) runtime::ThrowMalformed();
  runtime::ChargeWork(context_, runtime::kWorkCostLight);
  // Runs grow 1, 2, 4, 8, 16, 16 nodes, and a run never holds more than the nodes still allowed,
  // so the last run may be shorter.
  if (nodesLeftInRun_ == 0) {
    const uint32_t count = std::min(nextRunNodes_, kMaxNodes - nodeCount_);
    ChargeBeforeAllocating(count * static_cast<uint32_t>(sizeof(Node)));
    nodeRun_ = static_cast<Node*>(arena_.Alloc(count * sizeof(Node)));
    nodesLeftInRun_ = count;
    nextRunNodes_ = std::min(nextRunNodes_ * 2, kNodesPerRun);
  }
  Node* node = nodeRun_++;
  --nodesLeftInRun_;
  ++nodeCount_;
  // Zeroed entries all read as empty (tag 0).
  std::memset(node->entries, 0, sizeof(node->entries));
  if (parent == nullptr) {
    node->defaultValue = 0;
    // Low above high marks a node with no code-space range yet; InsertCodespace tests for this.
    node->rangeLow = 0xFFFFFFFF;
    node->rangeHigh = 0;
    return node;
  }
  // A child inherits the parent's default value and its recorded range.
  node->defaultValue = parent->defaultValue;
  node->rangeLow = parent->rangeLow;
  node->rangeHigh = parent->rangeHigh;
  // The parent's code-space range pre-marks this level.
  if (parent->rangeLow <= parent->rangeHigh) {
    // With a parent range 0x8140..0x9FFC and remaining 1, the child marks bytes 0x40..0xFC as
    // default-value leaves; with remaining above 1 they become bare "remaining - 1 more bytes"
    // entries.
    const uint32_t first = ByteAt(parent->rangeLow, remaining);
    const uint32_t last = ByteAt(parent->rangeHigh, remaining);
    const uint32_t mark =
        remaining > 1 ? (((remaining - 1) << 2) | kTagMore) : ValueEntry(node->defaultValue);
    for (uint32_t b = first; b <= last; ++b) node->entries[b] = mark;
  }
  return node;
}

// Slots are indices into slots_ in the order they were added; the limit keeps slot + kFirstChild
// within an entry's 30 upper bits.
uint32_t CMap::Slot(const void* pointer) {
  const uint32_t slot = slots_.Size();
  if (slot > (kMaxValue - kFirstChild)) runtime::ThrowMalformed();
  slots_.PushBack(const_cast<void*>(pointer));
  return slot;
}

CMap::Node* CMap::Child(Node* node, uint32_t byte, uint32_t remaining) {
  const uint32_t entry = node->entries[byte];
  // Only a tag-3 entry at or above kFirstChild is a real child; any other entry at this byte is
  // replaced by a new child, which NewNode pre-marks from the parent's range.
  if ((entry & 3) == kTagMore && (entry >> 2) >= kFirstChild) {
    return static_cast<Node*>(slots_[(entry >> 2) - kFirstChild]);
  }
  Node* child = NewNode(node, remaining);
  node->entries[byte] = ((Slot(child) + kFirstChild) << 2) | kTagMore;
  return child;
}

void CMap::InsertCodespace(Node* node, uint32_t low, uint32_t high, uint32_t n) {
  const uint32_t first = ByteAt(low, n);
  const uint32_t last = ByteAt(high, n);
  // The first range at a node with no range yet is recorded on it, for NewNode to pre-mark later
  // children from, and writes bare "more bytes" entries without building any child.
  if (node->rangeLow > node->rangeHigh && n > 1) {
    node->rangeLow = low;
    node->rangeHigh = high;
    for (uint32_t b = first; b <= last; ++b) node->entries[b] = ((n - 1) << 2) | kTagMore;
    return;
  }
  // At the last byte level the block's bytes become leaves holding the node's default value.
  if (n == 1) {
    for (uint32_t b = first; b <= last; ++b) node->entries[b] = ValueEntry(node->defaultValue);
    return;
  }
  // Low and high bytes bound every level, so a range is a rectangle of bytes: <8140>..<9FFC>
  // covers second bytes 0x40..0xFC under each first byte 0x81..0x9F.
  for (uint32_t b = first; b <= last; ++b) {
    // A last-byte node made for the code space alone would hold default
    // values only, which read as a bare "one more byte" entry does: that
    // entry serves until a mapping needs the node, so a wide code space of
    // long codes (four-byte UTF-8) does not build tens of thousands of
    // empty leaves.
    const uint32_t entry = node->entries[b];
    if (n == 2 && !((entry & 3) == kTagMore && (entry >> 2) >= kFirstChild)) {
      node->entries[b] = (1u << 2) | kTagMore;
      continue;
    }
    InsertCodespace(Child(node, b, n - 1), low, high, n - 1);
  }
}

void CMap::AddCodespaceRange(uint32_t low, uint32_t high, uint32_t bytes) {
  CheckCodeBytes(bytes);
  if (low > high) runtime::ThrowMalformed();
  InsertCodespace(root_, low, high, bytes);
}

template <class Source>
bool CMap::Walk(Node* node, uint32_t low, uint32_t high, uint32_t n, Source& source) {
  const uint32_t first = ByteAt(low, n);
  const uint32_t last = ByteAt(high, n);
  // A byte span that runs backwards at this level writes nothing and still reports success.
  if (first > last) return true;
  if (n == 1) {
    // entryWrites_ counts over every range of the map, and work is charged once per leaf block
    // rather than once per entry.
    entryWrites_ += last - first + 1;
    if (entryWrites_ > kMaxEntryWrites) runtime::ThrowMalformed();
    runtime::ChargeWork(context_, runtime::kWorkCostLight);
    for (uint32_t b = first; b <= last; ++b) {
      uint32_t entry = 0;
      if (!source.Next(*this, &entry)) return false;
      node->entries[b] = entry;
    }
    return true;
  }
  for (uint32_t b = first; b <= last; ++b) {
    // Recursing in byte order visits codes in ascending order, so a source's values follow code
    // order: <8140>..<8142> with CID 100 gets 100, 101, 102.
    if (!Walk(Child(node, b, n - 1), low, high, n - 1, source)) return false;
  }
  return true;
}

template <class Source>
void CMap::AddRange(uint32_t low, uint32_t high, uint32_t bytes, Source& source) {
  CheckCodeBytes(bytes);
  // A code shorter than four bytes may have no bits above its length: high 0x1FF with bytes 1 is
  // refused.
  if (bytes < 4 && (high >> (8 * bytes)) != 0) runtime::ThrowMalformed();
  Walk(root_, low, high, bytes, source);
}

void CMap::AddCidChar(uint32_t code, uint32_t cid, uint32_t bytes) {
  AddCidRange(code, code, cid, bytes);
}

void CMap::AddCidRange(uint32_t low, uint32_t high, uint32_t cid, uint32_t bytes) {
  CidLeaves source(cid);
  AddRange(low, high, bytes, source);
}

void CMap::AddNotdefRange(uint32_t low, uint32_t high, uint32_t cid, uint32_t bytes) {
  // The one entry is written to every leaf without a check per leaf, so the CID is checked here.
  if (cid > kMaxValue) runtime::ThrowMalformed();
  SameLeaves source(ValueEntry(cid));
  AddRange(low, high, bytes, source);
}

void CMap::AddBfChar(uint32_t code, const uint8_t* destination, uint32_t length,
                     uint32_t bytes) {
  AddBfRange(code, code, destination, length, bytes);
}

void CMap::AddBfRange(uint32_t low, uint32_t high, const uint8_t* destination, uint32_t length,
                      uint32_t bytes) {
  // A one- or two-byte destination is a single unit, so UnitLeaves serves it without BfLeaves'
  // buffer; the destination 0x41 becomes unit 0x0041.
  if (length == 1 || length == 2) {
    char16_t unit = 0;
    UnitsFromBytes(destination, length, &unit);
    UnitLeaves source(unit);
    AddRange(low, high, bytes, source);
    return;
  }
  BfLeaves source(destination, length);
  AddRange(low, high, bytes, source);
}

void CMap::AddBfRangeList(uint32_t low, uint32_t high, const runtime::ValueList& strings,
                          uint32_t bytes) {
  ListLeaves source(strings);
  AddRange(low, high, bytes, source);
}

void CMap::AddIdentity() {
  AddCodespaceRange(0, 0xFFFF, 2);
  AddCidRange(0, 0xFFFF, 0, 2);
}

uint32_t CMap::DestinationEntry(const char16_t* units, uint32_t count) {
  // A single unit is kept inline: a Unicode value, or in a CID map the CID
  // that encodings written with bfchar and bfrange give as a hex string.
  if (count == 1) return ValueEntry(units[0]);
  // A run holds its unit count and then the units: two units take 6 bytes, charged before the
  // arena allocation.
  const auto runBytes = static_cast<uint32_t>(sizeof(char16_t) * (size_t{count} + 1));
  ChargeBeforeAllocating(runBytes);
  auto* run = static_cast<char16_t*>(arena_.Alloc(runBytes));
  run[0] = static_cast<char16_t>(count);
  std::memcpy(run + 1, units, sizeof(char16_t) * count);
  // Runs carry no kFirstChild offset: the run tag alone marks the upper bits as a slot.
  return (Slot(run) << 2) | kTagRun;
}

// `end` is one past the last unit, found from the count stored in the run's first element.
const char16_t* CMap::Run(uint32_t slot, const char16_t** end) const {
  const auto* run = static_cast<const char16_t*>(slots_[slot]);
  *end = run + 1 + run[0];
  return run + 1;
}

CodeMapping CMap::Lookup(const uint8_t** cursor, const uint8_t* end, bool* space) const {
  if (space != nullptr) *space = false;
  const Node* node = root_;
  const uint8_t* at = *cursor;
  bool firstLevel = true;
  CodeMapping result;
  for (;;) {
    // Input that ends inside a code maps to the current node's default; at the very start nothing
    // is consumed, since `at` still equals `*cursor`.
    if (at >= end) {
      result.value = static_cast<int32_t>(node->defaultValue);
      break;
    }
    const uint8_t byte = *at++;
    const uint32_t entry = node->entries[byte];
    const uint32_t upper = entry >> 2;
    const uint32_t tag = entry & 3;
    if (tag == kTagValue || tag == kTagRun) {
      if (tag == kTagValue) {
        result.value = static_cast<int32_t>(upper);
      } else {
        result.unitsBegin = Run(upper, &result.unitsEnd);
      }
      // Only a single byte 0x20 read at the root sets `space`.
      if (firstLevel && byte == 0x20 && space != nullptr) *space = true;
      break;
    }
    if (tag == kTagMore && upper >= kFirstChild) {
      node = static_cast<const Node*>(slots_[upper - kFirstChild]);
      firstLevel = false;
      continue;
    }
    // A bare "n more bytes" entry consumes n more bytes (at most what is left) and maps the code
    // to the node's default; an empty entry consumes just its one byte.
    if (tag == kTagMore) {
      const auto left = static_cast<uint32_t>(end - at);
      at += upper < left ? upper : left;
    }
    result.value = static_cast<int32_t>(node->defaultValue);
    break;
  }
  *cursor = at;
  return result;
}

void CMap::VisitShortCodes(CodeVisitor visit, void* state) const {
  // Visits one leaf entry as Lookup reads it.
  const auto leaf = [&](uint32_t entry, uint32_t code, uint32_t length) {
    const uint32_t tag = entry & 3;
    CodeMapping mapping;
    // A value of 0, an empty entry and a "more bytes" entry are skipped, since these read as
    // unmapped codes.
    if (tag == kTagValue && (entry >> 2) != 0) {
      mapping.value = static_cast<int32_t>(entry >> 2);
    } else if (tag == kTagRun) {
      mapping.unitsBegin = Run(entry >> 2, &mapping.unitsEnd);
    } else {
      return;
    }
    visit(state, code, length, mapping);
  };
  for (uint32_t first = 0; first < 256; ++first) leaf(root_->entries[first], first, 1);
  for (uint32_t first = 0; first < 256; ++first) {
    const uint32_t entry = root_->entries[first];
    // Only real children hold leaves; bare "more bytes" entries have none to visit.
    if ((entry & 3) != kTagMore || (entry >> 2) < kFirstChild) continue;
    const auto* child = static_cast<const Node*>(slots_[(entry >> 2) - kFirstChild]);
    // First byte 0x81 and second byte 0x40 are visited as code 0x8140 of length 2.
    for (uint32_t second = 0; second < 256; ++second) leaf(child->entries[second], (first << 8) | second, 2);
  }
}

uint32_t CMap::Size() const {
  // The arena's total bytes plus the object itself.
  return arena_.totalBytes + static_cast<uint32_t>(sizeof(CMap));
}

}  // namespace fonts
