// Instructions that set the reference points, zone pointers, loop
// count, round state and the other graphics-state parameters.
#include "fonts/TtInstructions.h"

#include <algorithm>

namespace fonts::bytecode {

const uint8_t* OpSrp(TTExecContext& c, const uint8_t* ip) {
  TT_NEED(1);
  // Opcodes 0x10 to 0x12 land here, so *ip - 0x10 picks rp[0], rp[1] or rp[2]; the value is not
  // range-checked here, and the handlers that use it test it with PointOk.
  c.rp[*ip - 0x10] = static_cast<uint32_t>(Pop(c));
  return ip + 1;
}

const uint8_t* OpSzp(TTExecContext& c, const uint8_t* ip) {
  TT_NEED(1);
  const int32_t zone = Pop(c);
  // Only zone 0, the twilight zone, or zone 1, the glyph zone, is accepted.
  if (zone != 0 && zone != 1) return c.Fail(kTtBadZone);
  // 0x16 points all three zone pointers at the zone; 0x13 to 0x15 set zp[0], zp[1] or zp[2] alone.
  if (*ip == 0x16) {
    c.zp[0] = c.zp[1] = c.zp[2] = zone;
  } else {
    c.zp[*ip - 0x13] = zone;
  }
  return ip + 1;
}

const uint8_t* OpSloop(TTExecContext& c, const uint8_t* ip) {
  TT_NEED(1);
  const int32_t n = Pop(c);
  // Negative counts become 0 and large ones are capped, e.g. -5 gives 0 and 70000 gives 65535.
  c.loop = std::clamp(n, 0, 0xFFFF);
  return ip + 1;
}

const uint8_t* OpRoundState(TTExecContext& c, const uint8_t* ip) {
  switch (*ip) {
    case 0x18: c.gs.round = TtRoundState::kGrid; break;
    case 0x19: c.gs.round = TtRoundState::kHalfGrid; break;
    case 0x3D: c.gs.round = TtRoundState::kDoubleGrid; break;
    case 0x7A: c.gs.round = TtRoundState::kOff; break;
    case 0x7C: c.gs.round = TtRoundState::kUpToGrid; break;
    // Besides the cases above, only 0x7D is dispatched here.
    default: c.gs.round = TtRoundState::kDownToGrid; break;
  }
  return ip + 1;
}

const uint8_t* OpSround(TTExecContext& c, const uint8_t* ip) {
  TT_NEED(1);
  const int32_t selector = Pop(c);
  // 0x76 passes 64 to SetSuperRound; 0x77 passes 0 and a 6-bit selector, then sets period, phase
  // and threshold itself.
  if (*ip == 0x76) {
    SetSuperRound(c, selector, 64);
    c.gs.round = TtRoundState::kSuper;
  } else {
    // Periods of 5795, 11591 and 23182 in 1/256 pixel.
    SetSuperRound(c, selector & 0x3F, 0);
    const int32_t periods[4] = {5795, 11591, 23182, 999 * 256};
    // Bits 6-7 pick the period, rounded from 1/256 pixel: 5795 gives (5795 + 128) >> 8 = 23, and
    // the others give 45, 91 and 999.
    c.gs.period = (periods[(selector >> 6) & 3] + 128) >> 8;
    const int32_t t = selector & 15;
    // Bits 4-5 pick the phase as a fraction of the period: with period 45, case 1 gives (45 + 2) /
    // 4 = 11.
    switch ((selector >> 4) & 3) {
      case 0: c.gs.phase = 0; break;
      case 1: c.gs.phase = (c.gs.period + 2) / 4; break;
      case 2: c.gs.phase = (c.gs.period + 1) / 2; break;
      default: c.gs.phase = (c.gs.period * 3 + 2) / 4; break;
    }
    // Bits 0-3 give the threshold: t = 8 with period 45 gives (4 * 45 + 4) >> 3 = 23, and t = 0
    // gives period - 1.
    c.gs.threshold = t == 0 ? c.gs.period - 1 : ((t - 4) * c.gs.period + 4) >> 3;
    c.gs.round = TtRoundState::kSuper45;
  }
  return ip + 1;
}

const uint8_t* OpParameter(TTExecContext& c, const uint8_t* ip) {
  TT_NEED(1);
  const int32_t v = Pop(c);
  switch (*ip) {
    case 0x1A: c.gs.minimumDistance = v; break;
    case 0x1D: c.gs.cvtCutIn = v; break;
    case 0x1E: c.gs.singleWidthCutIn = v; break;
    case 0x1F: {
      // The value is scaled by whichever axis scale is larger.
      const AxisScale& s = c.st.xScale.scale >= c.st.yScale.scale ? c.st.xScale : c.st.yScale;
      c.gs.singleWidthValue = s.Apply(v);
      break;
    }
    case 0x5E: c.gs.deltaBase = static_cast<uint16_t>(v); break;
    // Shifts are clamped to 0..6, e.g. 9 becomes 6.
    case 0x5F: c.gs.deltaShift = static_cast<uint16_t>(std::clamp(v, 0, 6)); break;
    case 0x7E: c.gs.angleWeight = static_cast<uint16_t>(v); break;
    // 0x85 replaces only the low 16 bits and flags the change; 0x8D replaces the high 16 bits
    // without the flag.
    case 0x85: c.st.scanControl = (c.st.scanControl & 0xFFFF0000u) | (static_cast<uint32_t>(v) & 0xFFFF); c.st.scanControlChanged = true; break;
    case 0x8D: c.st.scanControl = (c.st.scanControl & 0xFFFF) | (static_cast<uint32_t>(v) << 16); break;
    default: break;  // DEBUG and AA: the value is dropped
  }
  return ip + 1;
}

const uint8_t* OpFlip(TTExecContext& c, const uint8_t* ip) {
  c.gs.autoFlip = *ip == 0x4D;
  return ip + 1;
}

const uint8_t* OpInstctrl(TTExecContext& c, const uint8_t* ip) {
  TT_NEED(2);
  // The selector is on top of the stack and the value beneath it.
  const int32_t selector = Pop(c), value = Pop(c);
  // Glyph programs cannot change this. The selector doubles as the bit: bit 1 makes
  // RunGlyphProgram skip glyphs, and bit 2 stops RunControlValueProgram saving defaults.
  if (c.kind != TtProgramKind::kGlyph && (selector == 1 || selector == 2)) {
    const uint32_t bit = static_cast<uint32_t>(selector);
    c.st.instructionControl = (c.st.instructionControl & ~bit) | (value != 0 ? bit : 0);
  }
  return ip + 1;
}

}  // namespace fonts::bytecode
