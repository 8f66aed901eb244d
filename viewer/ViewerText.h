#pragma once
// Small text helpers the viewer's files share.
#include <cstddef>
#include <cstdint>

namespace viewer {

// Longest text a message is composed into, in UTF-16 units.
inline constexpr uint64_t kMaxTextUnits = 0x7ffffffe;

// Null or "" both mean no text.
inline bool IsEmptyText(const char16_t* text) { return text == nullptr || text[0] == u'\0'; }

}  // namespace viewer
