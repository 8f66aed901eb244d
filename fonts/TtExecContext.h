#pragma once
// The registers of one bytecode run: the zones and their pointers, the
// vectors and the move and project functions chosen from them, the
// stack, the program bounds, the call frames and what is left of the
// budgets. The instruction handlers share it and the helpers below.
#include <cstdint>

#include "fonts/GlyphZone.h"
#include "fonts/TtFixedMath.h"
#include "fonts/TtInterpreter.h"

namespace fonts::bytecode {

constexpr uint32_t kMaxCallDepth = 100;

struct TtCallFrame {
  const uint8_t* returnIp;
  const uint8_t* base;
  const uint8_t* end;
  const uint8_t* bodyStart;
  const uint8_t* bodyEnd;
  uint32_t loopsLeft;
};

struct TTExecContext;
using TtHandler = const uint8_t* (*)(TTExecContext&, const uint8_t*);
using TtProject = int32_t (*)(const TTExecContext&, int32_t, int32_t);
using TtMove = void (*)(TTExecContext&, GlyphZone&, uint32_t, int32_t);

struct TTExecContext {
  explicit TTExecContext(TtInstanceState& s) : st(s), gs(s.current) {}
  TtInstanceState& st;
  TtGraphicsState& gs;
  GlyphZone* zones[2] = {nullptr, nullptr};  // 0 twilight, 1 glyph
  uint32_t zoneLimit[2] = {0, 0};
  int zp[3] = {1, 1, 1};
  uint32_t rp[3] = {0, 0, 0};
  int32_t loop = 1;
  UnitVector proj, free, dual;
  int32_t fdotp = 16384;
  int32_t projRatio = 0x10000;
  TtProject project = nullptr;
  TtProject dualProject = nullptr;
  TtMove move = nullptr;
  int32_t* stack = nullptr;
  uint32_t sp = 0;
  uint32_t capacity = 0;
  const uint8_t* base = nullptr;
  const uint8_t* end = nullptr;
  TtProgramKind kind = TtProgramKind::kGlyph;
  uint32_t error = 0;
  uint32_t jumpsLeft = 0;
  uint32_t instructionsLeft = 0;
  bool unscaledUsable = true;
  TtCallFrame frames[kMaxCallDepth];
  uint32_t depth = 0;

  GlyphZone& Zone(int slot) { return *zones[zp[slot]]; }
  bool PointOk(int slot, int32_t p) const {
    return p >= 0 && static_cast<uint32_t>(p) < zoneLimit[zp[slot]];
  }
  const uint8_t* Fail(uint32_t code) {
    if (error == 0) error = code;
    return end;
  }
};

#define TT_NEED(n)                                      \
  do {                                                  \
    if (c.sp < static_cast<uint32_t>(n)) return c.Fail(kTtStackUnderflow); \
  } while (0)
#define TT_ROOM(n)                                                         \
  do {                                                                     \
    if (c.sp + static_cast<uint32_t>(n) > c.capacity) return c.Fail(kTtStackOverflow); \
  } while (0)

inline int32_t Pop(TTExecContext& c) { return c.stack[--c.sp]; }
inline void Push(TTExecContext& c, int32_t v) { c.stack[c.sp++] = v; }

// Operand bytes that follow an opcode, for skipping.
inline uint32_t OperandBytes(const uint8_t* ip, const uint8_t* end) {
  const uint8_t op = *ip;
  if (op == 0x40) return ip + 1 < end ? 1u + ip[1] : 1u;
  if (op == 0x41) return ip + 1 < end ? 1u + 2u * ip[1] : 1u;
  if (op >= 0xB0 && op <= 0xB7) return op - 0xB0 + 1u;
  if (op >= 0xB8 && op <= 0xBF) return 2u * (op - 0xB8 + 1u);
  return 0;
}

inline const uint8_t* NextOpcode(const uint8_t* ip, const uint8_t* end) {
  const uint64_t step = 1 + uint64_t{OperandBytes(ip, end)};
  return step > static_cast<uint64_t>(end - ip) ? end : ip + step;
}

// A loop instruction given fewer points than its loop count does nothing,
// as the common rasterisers do: real fonts end glyph programs with such
// instructions (DejaVu's uni019C ends with an IP on an empty stack).
inline bool LoopShort(TTExecContext& c) {
  if (c.sp >= static_cast<uint32_t>(c.loop)) return false;
  c.loop = 1;
  return true;
}

// Runs `each` on the loop count's points, popped one at a time from the
// zone of `slot`; a point out of range stops with 0x1112 (the points
// before it stay moved). The loop count is 1 again afterwards.
template <class Each>
const uint8_t* ForEachLoopPoint(TTExecContext& c, const uint8_t* ip, int slot, Each&& each) {
  for (; c.loop > 0; --c.loop) {
    TT_NEED(1);
    const int32_t p = Pop(c);
    if (!c.PointOk(slot, p)) {
      c.loop = 1;
      return c.Fail(kTtBadPoint);
    }
    each(static_cast<uint32_t>(p));
  }
  c.loop = 1;
  return ip + 1;
}

}  // namespace fonts::bytecode
