/*
 * Executes Type 1 and Type 2 charstrings into a GlyphOutline. Run builds the Shared state (font,
 * outline, private record, transform, work arena, blend) and a top-level interpreter. Seac builds
 * nested interpreters over the same Shared, so the outline and the operator count are common,
 * while each interpreter keeps its own stack, hints, subroutine frames and current point. Execute
 * decodes operands onto the stack and hands each operator byte to Operator or Escape. These
 * consume the operands and clear the stack, except where operands must carry over to the next
 * operator.
 */
#include "fonts/CharstringInterpreter.h"

#include <algorithm>

#include "fonts/CffFont.h"
#include "runtime/threads/Scheduler.h"

namespace fonts {

namespace {

// Sentinel for width_ meaning that no width has been taken yet; WidthCheck and the moveto cases
// test it, so only the first width-bearing operator sets the width.
constexpr Fixed kWidthUnset = static_cast<Fixed>(0xFC180000u);

// Type 2 subroutine operands are biased by the subr count. With 500 local subrs the bias is 107,
// so operand -107 calls subr 0 and 392 calls subr 499.
int32_t SubrBias(uint32_t count) { return count < 1240 ? 107 : (count < 33900 ? 1131 : 32768); }

Fixed AddFixed(Fixed a, Fixed b) { return runtime::WrapAdd(a, b); }

// Flex presence tables: dx1 dy1 ... dx5 dy5, dx6, dy6.
constexpr uint8_t kHFlex[12] = {1, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 0};
constexpr uint8_t kFlex[12] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
constexpr uint8_t kHFlex1[12] = {1, 1, 1, 1, 1, 0, 1, 0, 1, 1, 1, 0};
// Escapes 34..37 each pass one of these tables, with the current point, to GlyphOutline::Flex;
// only flex1 (37) passes the flag as true.
constexpr uint8_t kFlex1[12] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0};

}  // namespace

void CharstringInterpreter::Run(CffFont& font, runtime::ArenaVector<FixedPoint>& points,
                                CffBytes charstring, const PrivateRecord& record,
                                const Transform& transform, runtime::ArenaAllocator& work,
                                const MasterBlend& blend) {
  // The outline gets transform.a, transform.c and the blend offset; y is scaled by the hints,
  // which receive transform.d in the interpreter's constructor.
  GlyphOutline outline(points, transform.a, transform.c, blend.offset);
  Shared shared{font, outline, record, transform, work, blend};
  // The top-level run starts at origin 0,0 and is not inside a seac, so seac operators are allowed
  // here.
  CharstringInterpreter run(shared, false, 0, 0);
  run.Execute(charstring);
}

CharstringInterpreter::CharstringInterpreter(Shared& shared, bool insideSeac, Fixed x0, Fixed y0)
    : shared_(shared),
      hints_(shared.work, shared.record, shared.transform.d, y0, shared.font.Hinting()),
      insideSeac_(insideSeac),
      x0_(x0),
      y0_(y0) {
  x_ = x0;
  y_ = y0;
  // Only Type 2 subr numbers are biased here; the biases are not set for Type 1.
  if (shared.font.CharstringKind() == 2) {
    localBias_ = SubrBias(shared.font.LocalSubrCount(shared.record));
    globalBias_ = SubrBias(shared.font.GlobalSubrCount());
  }
}

void CharstringInterpreter::Execute(CffBytes charstring) {
  if (charstring.length == 0) return;
  // Each interpreter installs its own hints on the shared outline for its run and restores the
  // caller's at the end. A seac component therefore maps y through its own stems, and the outer
  // glyph's hints return afterwards.
  CharstringHints* outerHints = shared_.outline.Hints();
  shared_.outline.SetHints(&hints_);
  const bool type1 = shared_.font.CharstringKind() == 1;
  const uint8_t* p = charstring.data;
  const uint8_t* end = p + charstring.length;
  for (;;) {
    if (p >= end) {
      // A subroutine that ends without return (an empty one too) returns
      // to its caller, as other readers take it; the end of the glyph's
      // own charstring ends the run.
      if (depth_ == 0) break;
      Return(p, end);
      continue;
    }
    const uint8_t b0 = *p++;
    if (b0 >= 32) {
      if (b0 <= 246) {
        // Bytes 32..246 encode -107..107 directly.
        stack_.Push(b0 - 139);
      } else if (b0 <= 250) {
        if (p >= end) ThrowMalformedFont();
        // Bytes 247..250 take one more byte for 108..1131; for example 247,0 gives 108.
        stack_.Push((b0 - 247) * 256 + *p++ + 108);
      } else if (b0 <= 254) {
        if (p >= end) ThrowMalformedFont();
        // Bytes 251..254 mirror this for -108..-1131.
        stack_.Push(-(b0 - 251) * 256 - *p++ - 108);
      } else {
        if (end - p < 4) ThrowMalformedFont();
        const int32_t v = static_cast<int32_t>((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) |
                                               (uint32_t{p[2]} << 8) | p[3]);
        p += 4;
        // Byte 255 takes four bytes. Type 2 reads them as 16.16 fixed. Type 1 reads an integer and
        // keeps it as one within ±32000; beyond that it is pushed as raw bits through PushFixed.
        if (type1 && v >= -32000 && v <= 32000) {
          stack_.Push(v);
        } else {
          stack_.PushFixed(v);
        }
      }
      continue;
    }
    if (b0 == 28) {
      // Byte 28 is a two-byte signed integer; for example 28,0xFF,0xFE gives -2.
      if (end - p < 2) ThrowMalformedFont();
      stack_.Push(static_cast<int16_t>((p[0] << 8) | p[1]));
      p += 2;
      continue;
    }
    CountOperators(1);
    const bool ends = Operator(b0, p, end);
    // Each operator counts one unit. Map rebuilds triggered while it ran are added afterwards, so
    // a glyph that rebuilds often reaches the limit sooner.
    CountOperators(hints_.TakeRebuildCost());
    if (ends) break;
  }
  shared_.outline.SetHints(outerHints);
}

void CharstringInterpreter::CountOperators(uint32_t n) {
  if (n == 0) return;
  const uint32_t before = shared_.operators;
  // The headroom is computed without overflow: when before is already at kMaxOperators the
  // headroom is 0, so any n throws.
  if (n > kMaxOperators - std::min(before, kMaxOperators)) ThrowMalformedFont();
  shared_.operators = before + n;
  // A step of work for every 1024 operators.
  const int32_t steps = static_cast<int32_t>((shared_.operators >> 10) - (before >> 10));
  if (steps > 0) runtime::ChargeWork(shared_.font.Context(), runtime::kWorkCostStep * steps);
}

void CharstringInterpreter::WidthCheck(bool oddMeansWidth) {
  if (oddMeansWidth && width_ == kWidthUnset) {
    // In Type 2 a leading odd operand is the width, nominalWidthX plus that operand; with none,
    // the width is defaultWidthX. Either way the width is set only once.
    width_ = AddFixed(shared_.record.nominalWidthX, stack_.OperandAt(0));
  } else if (width_ == kWidthUnset) {
    width_ = shared_.record.defaultWidthX;
  }
}

void CharstringInterpreter::MoveTo(Fixed x, Fixed y) {
  if (flexMode_) {
    flexPoints_.PushFixed(x);
    flexPoints_.PushFixed(y);
    return;
  }
  shared_.outline.MoveTo(x, y);
}

void CharstringInterpreter::Line(Fixed dx, Fixed dy) {
  // A line that goes nowhere draws nothing; other readers leave its point
  // out, and so do we, so that outlines agree point for point.
  if (dx == 0 && dy == 0) return;
  x_ = AddFixed(x_, dx);
  y_ = AddFixed(y_, dy);
  shared_.outline.LineTo(x_, y_);
}

void CharstringInterpreter::Curve(Fixed dx1, Fixed dy1, Fixed dx2, Fixed dy2, Fixed dx3,
                                  Fixed dy3) {
  // Control points chain: each is relative to the previous one, and the last becomes the current
  // point.
  const Fixed x1 = AddFixed(x_, dx1), y1 = AddFixed(y_, dy1);
  const Fixed x2 = AddFixed(x1, dx2), y2 = AddFixed(y1, dy2);
  x_ = AddFixed(x2, dx3);
  y_ = AddFixed(y2, dy3);
  shared_.outline.CurveTo(x1, y1, x2, y2, x_, y_);
}

void CharstringInterpreter::CallSubr(bool global, const uint8_t*& p, const uint8_t*& end) {
  CffFont& font = shared_.font;
  // Only Type 2 has global subrs, and calls nest at most kMaxSubrDepth deep.
  if (global && font.CharstringKind() == 1) ThrowMalformedFont();
  if (depth_ >= kMaxSubrDepth) ThrowMalformedFont();
  const int64_t index = int64_t{stack_.PopInt()} + (global ? globalBias_ : localBias_);
  const uint32_t count = global ? font.GlobalSubrCount() : font.LocalSubrCount(shared_.record);
  // The index is checked against the subr count only after the bias is added.
  if (index < 0 || index >= count) ThrowMalformedFont();
  const CffBytes subr = global ? font.GlobalSubr(static_cast<uint32_t>(index))
                               : font.LocalSubr(shared_.record, static_cast<uint32_t>(index));
  // The caller's position is saved in frames_, and p and end are redirected, so Execute's loop
  // continues inside the subroutine.
  frames_[depth_++] = {p, end};
  p = subr.data;
  end = subr.data + subr.length;
}

void CharstringInterpreter::Return(const uint8_t*& p, const uint8_t*& end) {
  // Callers ensure depth_ is above zero: the return operator checks it, and the end-of-data path
  // returns only when depth_ is nonzero.
  --depth_;
  p = frames_[depth_].position;
  end = frames_[depth_].end;
}

bool CharstringInterpreter::Operator(int code, const uint8_t*& p, const uint8_t*& end) {
  GlyphOutline& outline = shared_.outline;
  CharstringStack& s = stack_;
  switch (code) {
    case 1:
    case 18:
    case 3:
    case 23: {
      // An odd count means a leading width, so the stem pairs start at operand 1. Codes 1 and 18
      // are horizontal and 3 and 23 vertical. AddStems clears the stack itself.
      const bool odd = (s.Count() & 1) != 0;
      WidthCheck(odd);
      hints_.AddStems(s, odd ? 1 : 0, code == 1 || code == 18);
      return false;
    }
    case 4:
    case 21:
    case 22:
    case 15: {
      // Pops come from the top: 21 pops dy then dx, 4 only dy and 22 only dx, while 15 also adds
      // sbwX_. An operand left at the bottom is the Type 2 width.
      if (code != 22) y_ = AddFixed(y_, s.PopFixed());
      if (code != 4) x_ = AddFixed(x_, s.PopFixed());
      if (code == 15) x_ = AddFixed(x_, sbwX_);
      if (width_ == kWidthUnset && shared_.font.CharstringKind() == 2) {
        width_ = s.Count() > 0 ? AddFixed(shared_.record.nominalWidthX, s.OperandAt(0))
                               : shared_.record.defaultWidthX;
      }
      MoveTo(x_, y_);
      break;
    }
    case 5:
      outline.EnsureStarted();
      // Pairs of deltas; an odd trailing operand is ignored.
      for (uint32_t i = 0; i + 1 < s.Count(); i += 2) Line(s.OperandAt(i), s.OperandAt(i + 1));
      break;
    case 6:
    case 7: {
      outline.EnsureStarted();
      bool horizontal = code == 6;
      // The axes alternate from the one the code picks: with code 6, operands 10 20 30 draw x+10,
      // then y+20, then x+30.
      for (uint32_t i = 0; i < s.Count(); ++i) {
        if (horizontal) {
          Line(s.OperandAt(i), 0);
        } else {
          Line(0, s.OperandAt(i));
        }
        horizontal = !horizontal;
      }
      break;
    }
    case 8:
    case 24: {
      outline.EnsureStarted();
      uint32_t i = 0;
      for (; i + 6 <= s.Count(); i += 6) {
        Curve(s.OperandAt(i), s.OperandAt(i + 1), s.OperandAt(i + 2), s.OperandAt(i + 3),
              s.OperandAt(i + 4), s.OperandAt(i + 5));
      }
      // Groups of six make curves; code 24 then draws one line from a remaining pair.
      if (code == 24 && i + 2 <= s.Count()) Line(s.OperandAt(i), s.OperandAt(i + 1));
      break;
    }
    case 9:
      outline.Close();
      break;
    case 10:
    case 29:
      CallSubr(code == 29, p, end);
      return false;  // the operands stay for the subroutine
    case 11:
      // A return at depth 0 has no caller to go back to.
      if (depth_ == 0) ThrowMalformedFont();
      Return(p, end);
      return false;
    case 12: {
      if (p >= end) ThrowMalformedFont();
      const int escape = *p++;
      if (Escape(escape)) return true;
      return false;
    }
    case 13: {
      // hsbw: the side bearing point starts the outline, unhinted.
      const Fixed wx = s.PopFixed();
      const Fixed sbx = s.PopFixed();
      width_ = wx;
      x_ = AddFixed(x0_, sbx);
      y_ = y0_;
      outline.StartAt(x_, y_);
      break;
    }
    case 14: {
      uint32_t first = 0;
      // One or five operands mean a leading width: endchar alone, or followed by the four accent
      // operands.
      if (s.Count() == 1 || s.Count() == 5) {
        WidthCheck(true);
        first = 1;
      }
      outline.Close();
      if (shared_.font.CharstringKind() == 2 && s.Count() - first >= 4) {
        // A seac inside a seac component is rejected, so components nest only one level.
        if (insideSeac_) ThrowMalformedFont();
        const Fixed adx = s.OperandAt(first);
        const Fixed ady = s.OperandAt(first + 1);
        const int32_t bchar = s.IntAt(first + 2);
        const int32_t achar = s.IntAt(first + 3);
        Seac(achar, bchar, adx, ady, 0);
      }
      s.Clear();
      // Returning true ends Execute's loop.
      return true;
    }
    case 16: {
      const int32_t n = s.PopInt();
      // The count comes off the top; the n results are computed from the operands below it.
      if (n < 0) ThrowMalformedFont();
      Blend(static_cast<uint32_t>(n), s, false);
      return false;
    }
    case 19:
    case 20: {
      // Hintmask and cntrmask may carry implicit vertical stems on the stack; an odd count means
      // the first operand is the width.
      if (s.Count() > 0) {
        const bool odd = (s.Count() & 1) != 0;
        WidthCheck(odd);
        hints_.AddStems(s, odd ? 1 : 0, false);
      } else {
        WidthCheck(false);
      }
      if (code == 19) {
        // Only code 19 changes the active mask. Code 20's bytes are read into a throwaway mask
        // just to step past them.
        hints_.ReadMask(p, end);
      } else {
        HintMask skip;
        skip.Read(p, end, hints_.StemCount());
      }
      break;
    }
    case 25: {
      outline.EnsureStarted();
      uint32_t i = 0;
      // Lines are drawn until six operands remain, then one curve. With 8 operands: a line from
      // operands 0,1, then a curve from operands 2..7.
      for (; s.Count() - i > 6; i += 2) Line(s.OperandAt(i), s.OperandAt(i + 1));
      if (i + 6 <= s.Count()) {
        Curve(s.OperandAt(i), s.OperandAt(i + 1), s.OperandAt(i + 2), s.OperandAt(i + 3),
              s.OperandAt(i + 4), s.OperandAt(i + 5));
      }
      break;
    }
    case 26:
    case 27: {
      outline.EnsureStarted();
      uint32_t i = 0;
      Fixed d0 = 0;
      // An odd count carries one extra delta for the off-axis coordinate of the first curve only;
      // it is reset to 0 after that curve.
      if ((s.Count() & 1) != 0) d0 = s.OperandAt(i++);
      for (; i + 4 <= s.Count(); i += 4) {
        if (code == 26) {
          Curve(d0, s.OperandAt(i), s.OperandAt(i + 1), s.OperandAt(i + 2), 0, s.OperandAt(i + 3));
        } else {
          Curve(s.OperandAt(i), d0, s.OperandAt(i + 1), s.OperandAt(i + 2), s.OperandAt(i + 3), 0);
        }
        d0 = 0;
      }
      break;
    }
    case 30:
    case 31: {
      outline.EnsureStarted();
      bool vertical = code == 30;
      uint32_t i = 0;
      while (i + 4 <= s.Count()) {
        // The start direction alternates. A fifth operand after the last group of four is the
        // final curve's off-axis end delta: with 5 operands, i is 0, last is true and extra is
        // operand 4.
        const bool last = i + 4 >= s.Count() - 1;
        const Fixed extra = (last && i + 5 == s.Count()) ? s.OperandAt(i + 4) : 0;
        if (vertical) {
          Curve(0, s.OperandAt(i), s.OperandAt(i + 1), s.OperandAt(i + 2), s.OperandAt(i + 3), extra);
        } else {
          Curve(s.OperandAt(i), 0, s.OperandAt(i + 1), s.OperandAt(i + 2), extra, s.OperandAt(i + 3));
        }
        vertical = !vertical;
        i += 4;
      }
      break;
    }
    default:
      break;  // reserved
  }
  // Operators that fall through here consume every operand; the cases that return early have
  // cleared the stack or keep it on purpose.
  s.Clear();
  return false;
}

bool CharstringInterpreter::Escape(int code) {
  CharstringStack& s = stack_;
  switch (code) {
    case 1:
    case 2:
      // Escapes 1 and 2 add no stems; they only invalidate the mask and the map.
      hints_.Invalidate();
      break;
    case 6: {
      if (insideSeac_) ThrowMalformedFont();
      // The pops run in reverse: achar is on top and asb is at the bottom.
      const int32_t achar = s.PopInt();
      const int32_t bchar = s.PopInt();
      const Fixed ady = s.PopFixed();
      const Fixed adx = s.PopFixed();
      const Fixed asb = s.PopFixed();
      shared_.outline.Close();
      Seac(achar, bchar, adx, ady, asb);
      s.Clear();
      return true;
    }
    case 7: {
      // wy is discarded; sbwX_ keeps wx for the code 15 moveto.
      s.PopFixed();  // wy
      const Fixed wx = s.PopFixed();
      const Fixed sby = s.PopFixed();
      const Fixed sbx = s.PopFixed();
      sbwX_ = wx;
      width_ = wx;
      // The side bearing point starts the outline as hsbw's does.
      x_ = AddFixed(x0_, sbx);
      y_ = AddFixed(y0_, sby);
      shared_.outline.StartAt(x_, y_);
      break;
    }
    case 12: {
      const Fixed b = s.PopFixed();
      const Fixed a = s.PopFixed();
      // Fixed-point division of a by b; the quotient replaces both operands, and the early return
      // keeps it for the next operator.
      s.PushFixed(runtime::FixedDiv(a, b));
      return false;
    }
    case 16:
      // Results of an othersubr go to results_, from which escape 17 takes one per call.
      CallOtherSubr();
      return false;
    case 17:
      s.PushEntry(results_.PopEntry());
      return false;
    case 33: {
      // Sets the current point without drawing, taking y from the top.
      y_ = s.PopFixed();
      x_ = s.PopFixed();
      break;
    }
    case 34:
    case 35:
    case 36:
    case 37: {
      const uint8_t* table = code == 34 ? kHFlex : code == 35 ? kFlex : code == 36 ? kHFlex1 : kFlex1;
      shared_.outline.Flex(s, table, code == 37, x_, y_);
      break;
    }
    default:
      break;
  }
  s.Clear();
  return false;
}

void CharstringInterpreter::Blend(uint32_t n, CharstringStack& into, bool toResults) {
  // Blending needs a weight vector; weight 0 is never read.
  const Fixed* w = shared_.blend.weights;
  if (w == nullptr) ThrowMalformedFont();
  CharstringStack& s = stack_;
  // Four masters: the top 4n operands are n base values followed by 3 deltas per value. The
  // product is widened so that a large n cannot wrap.
  if (uint64_t{n} * 4 > s.Count()) ThrowMalformedFont();
  const uint32_t base = s.Count() - 4 * n;
  Fixed results[CharstringStack::kCapacity];
  for (uint32_t i = 0; i < n; ++i) {
    int64_t v = s.OperandAt(base + i);
    for (uint32_t k = 0; k < 3; ++k) {
      // Each delta is weighted by its master's weight: with base 100, deltas 10 20 30 and all
      // three weights 0.5, the result is 100+5+10+15=130, clamped to the Fixed range.
      v += (int64_t{s.OperandAt(base + n + 3 * i + k)} * w[k + 1]) >> 16;
    }
    results[i] = static_cast<Fixed>(std::clamp<int64_t>(v, runtime::kFixedMin, runtime::kFixedMax));
  }
  s.Drop(4 * n);
  if (toResults) {
    // Results bound for results_ are pushed in reverse, so the pops that follow return them in
    // order.
    for (uint32_t i = n; i-- > 0;) into.PushFixed(results[i]);
  } else {
    for (uint32_t i = 0; i < n; ++i) into.PushFixed(results[i]);
  }
}

void CharstringInterpreter::CallOtherSubr() {
  CharstringStack& s = stack_;
  // The othersubr number is on top, with the argument count below it.
  const int32_t number = s.PopInt();
  const int32_t n = s.PopInt();
  if (n < 0 || static_cast<uint32_t>(n) > s.Count()) ThrowMalformedFont();
  switch (number) {
    case 0: {
      // Othersubr 0 ends flex. Its arguments are dropped, and the seven collected moveto points
      // give a reference point followed by two curves.
      s.Drop(std::min<uint32_t>(3, static_cast<uint32_t>(n)));
      if (flexPoints_.Count() < 14) ThrowMalformedFont();
      Fixed px[7], py[7];
      for (uint32_t i = 0; i < 7; ++i) {
        px[i] = flexPoints_.OperandAt(2 * i);
        py[i] = flexPoints_.OperandAt(2 * i + 1);
      }
      flexMode_ = false;
      flexPoints_.Clear();
      shared_.outline.EnsureStarted();
      shared_.outline.CurveTo(px[1], py[1], px[2], py[2], px[3], py[3]);
      shared_.outline.CurveTo(px[4], py[4], px[5], py[5], px[6], py[6]);
      x_ = px[6];
      y_ = py[6];
      results_.Clear();
      // y then x are pushed, so the two pops that follow put x then y on the stack, ready for
      // setcurrentpoint.
      results_.PushFixed(y_);
      results_.PushFixed(x_);
      return;
    }
    case 1:
      flexPoints_.Clear();
      // Othersubr 1 starts flex: from now on MoveTo collects points instead of drawing them.
      flexMode_ = true;
      s.Drop(static_cast<uint32_t>(n));
      return;
    case 3:
      // Othersubr 3 drops every stem, and its top argument passes through to results_ for the pop
      // that follows.
      hints_.ClearStems();
      results_.Clear();
      if (n >= 1) {
        results_.PushEntry(s.PopEntry());
        s.Drop(static_cast<uint32_t>(n - 1));
      }
      return;
    case 14:
    case 15:
    case 16:
    case 17:
    case 18: {
      // Othersubrs 14..18 blend 1, 2, 3, 4 and 6 values, and the argument count must be exactly
      // four per value.
      const uint32_t results = number == 18 ? 6 : static_cast<uint32_t>(number - 13);
      if (static_cast<uint32_t>(n) != 4 * results) ThrowMalformedFont();
      results_.Clear();
      Blend(results, results_, true);
      return;
    }
    default: {
      // Other othersubrs do nothing; their arguments go to the results so
      // that the pops that follow find them, in order.
      results_.Clear();
      for (int32_t i = 0; i < n; ++i) results_.PushEntry(s.PopEntry());
      return;
    }
  }
}

void CharstringInterpreter::Seac(int32_t accentCode, int32_t baseCode, Fixed adx, Fixed ady,
                                 Fixed asb) {
  // The codes are StandardEncoding codes, so only 0..255 are accepted.
  if (accentCode < 0 || accentCode > 255 || baseCode < 0 || baseCode > 255) ThrowMalformedFont();
  CffFont& font = shared_.font;
  const uint32_t accent = font.StandardCodeToGlyph(accentCode);
  const uint32_t base = font.StandardCodeToGlyph(baseCode);
  // The accent first, whose origin is adx − asb from the base's (asb is 0
  // for Type 2); then the base glyph at the origin. Other readers give the
  // contours in this order too.
  {
    const Fixed ax = runtime::WrapAdd(x0_, runtime::WrapSub(adx, asb));
    const Fixed ay = runtime::WrapAdd(y0_, ady);
    // Each component gets its own interpreter, with its own stack and hints, over the shared
    // outline and operator count; insideSeac is true, so a nested seac throws.
    CharstringInterpreter run(shared_, true, ax, ay);
    run.Execute(font.CharstringOf(accent));
    shared_.outline.Close();
  }
  {
    CharstringInterpreter run(shared_, true, x0_, y0_);
    run.Execute(font.CharstringOf(base));
    shared_.outline.Close();
  }
}

}  // namespace fonts
