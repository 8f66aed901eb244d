#include "content/StandardSubstitute.h"

#include <algorithm>
#include <cstring>

#include "fonts/CffFont.h"
#include "fonts/MultipleMasterFont.h"
#include "fonts/SimpleFontEncoding.h"
#include "fonts/StandardFonts.h"
#include "content/SubstituteGlyphLookup.h"
#include "resources/StandardFontTables.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/memory/TransientBlocks.h"

namespace content {

namespace {

// The integer part of a descriptor number, held to [low, high].
int32_t DescriptorInteger(const runtime::ObjectHandle& descriptor, const char* key, int32_t fallback,
                          int32_t low, int32_t high) {
  const runtime::Fixed value =
      runtime::Dictionary::GetNumberOr(descriptor, key, fallback * runtime::kFixedOne);
  return std::clamp<int32_t>(value / runtime::kFixedOne, low, high);
}

// The band of x-heights, in percent of the cap height, that text faces
// keep (about 55 for small-eyed book faces, 80 for large-eyed screen faces).
constexpr int32_t kLowestXHeightPercent = 50;
constexpr int32_t kHighestXHeightPercent = 85;
constexpr uint32_t kLowestXHeightPercentOfWidth = 60;
constexpr uint32_t kHighestXHeightPercentOfWidth = 250;

// Office producers write a StemV of 44 to 50 for regular faces whose stems
// are about 90 thousandths wide; believed, it thins the substitute to a
// hairline. Faces that state a real stem state more: Courier 55, light
// text faces 60 to 70, regular ones 80 and up (Helvetica 88, Times 84).
// So a face that is not bold and asks for less than kLeastStatedStem is
// drawn at kRegularStem, as peers draw every face that is not bold at their
// regular weight; a monospaced one no lighter than Courier.
constexpr int32_t kLeastStatedStem = 56;
constexpr int32_t kRegularStem = 80;
constexpr int32_t kMonospacedStem = 55;

// The stem the substitute draws a descriptor with. 0 (the face's own
// stem) stays.
uint16_t SubstituteStem(const runtime::ObjectHandle& descriptor, uint32_t flags) {
  const int32_t stem = DescriptorInteger(descriptor, "StemV", 130, 0, 0xFFFF);
  if (stem == 0 || stem >= kLeastStatedStem || (flags & fonts::kFlagForceBold) != 0) return static_cast<uint16_t>(stem);
  return static_cast<uint16_t>((flags & fonts::kFlagFixedPitch) != 0 ? std::max(stem, kMonospacedStem) : kRegularStem);
}

// The standard glyph number of "x".
uint32_t StandardGlyphX() {
  static const uint32_t index = [] {
    for (uint32_t i = 0; i < resources::kStandardGlyphCount; ++i) {
      if (std::strcmp(resources::kStandardGlyphNames[i], "x") == 0) return i;
    }
    return 0u;
  }();
  return index;
}

}  // namespace

runtime::CountedRef<fonts::FontProgram> StandardSubstitute::ForIndex(runtime::LibraryContext* context,
                                                              int index) {
  auto builtin = [context](const uint8_t* program, uint32_t size) {
    return runtime::CountedRef<fonts::FontProgram>::Adopt(
        context, runtime::NewObject<fonts::CffFont>(context, context, std::span<const uint8_t>(program, size), true));
  };
  if (index == fonts::kStandardSymbol) return builtin(resources::kSymbolProgram, resources::kSymbolProgramSize);
  // Dingbats are pictures, not letters: no descriptor-made face can stand
  // in for them, so a program of the same glyph set does.
  if (index == fonts::kStandardDingbats) return builtin(resources::kDingbatsProgram, resources::kDingbatsProgramSize);
  if (index < 0 || index >= fonts::kStandardSymbol) return {};
  fonts::MultipleMasterFont::TargetWidths widths;
  std::copy(fonts::GetStandardFontWidths(index), fonts::GetStandardFontWidths(index) + resources::kStandardGlyphCount,
            widths);
  return runtime::CountedRef<fonts::FontProgram>::Adopt(
      context, runtime::NewObject<fonts::MultipleMasterFont>(context, context, fonts::StandardDescriptor(index), widths));
}

bool StandardSubstitute::ReadDescriptor(fonts::ProgramFont& font, const runtime::ObjectHandle& descriptor,
                                        const fonts::CMap* toUnicode) {
  if (descriptor.IsNull()) return false;
  fonts::CodeGlyphTable& table = font.InstallCodeTable();
  fonts::SimpleFontEncoding::ApplyDifferences(table, resources::kStandardGlyphNames,
                                       resources::kStandardGlyphCount, font.Dict(), nullptr, false, true);
  if (toUnicode != nullptr) {
    // The codes of a font whose encoding says nothing reliable: what
    // they stand for picks the glyph; a code it leaves out keeps its name.
    for (int c = 0; c < 256; ++c) {
      const uint32_t glyph = SubstituteGlyphLookup::GlyphOfSimpleCode(*toUnicode, static_cast<uint8_t>(c));
      if (glyph != 0) table.glyphs[c] = glyph;
    }
  }
  const int32_t missing = DescriptorInteger(descriptor, "MissingWidth", 0, -32768, 32767);
  const uint32_t flags = static_cast<uint32_t>(runtime::Dictionary::GetInteger(descriptor, "Flags"));
  if (runtime::Dictionary::Get(font.Dict(), "Widths").IsNull()) {
    // A font that gives no widths is set with those of the face standing
    // in for it, as its text was most likely measured with a like face.
    const runtime::ObjectHandle baseFont = runtime::Dictionary::Get(font.Dict(), "BaseFont").Resolved();
    const std::string_view name =
        baseFont.Tag() == runtime::ObjectTag::kName ? baseFont->AsName().View() : std::string_view();
    fonts::FillStandardWidths(table.glyphs, fonts::StandardFaceForDescriptor(flags, name), table.widths);
    for (int c = 0; c < 256; ++c) {
      if (table.glyphs[c] == 0) table.widths[c] = fonts::ThousandthsToFixed(missing);
    }
  } else {
    fonts::SimpleFontEncoding::ReadWidths(table, font.Dict(), fonts::ThousandthsToFixed(missing), 65);
  }

  // Each glyph's advance: the widest of the codes that show it.
  fonts::MultipleMasterFont::TargetWidths widths = {};
  for (int c = 0; c < 256; ++c) WidenTarget(widths, table.glyphs[c], table.widths[c]);
  Instantiate(font, descriptor, flags, widths);
  return true;
}

bool StandardSubstitute::DescribesBold(std::string_view name, const runtime::ObjectHandle& descriptor) {
  if (descriptor.IsNull()) return fonts::DrawsBold(name, 0, 0);
  // Read leniently: a malformed entry makes no font bold and fails nothing.
  const runtime::ObjectHandle flagsEntry = runtime::Dictionary::Get(descriptor, "Flags");
  const uint32_t flags =
      flagsEntry.Tag() == runtime::ObjectTag::kInteger ? static_cast<uint32_t>(flagsEntry->AsInteger()) : 0;
  const runtime::ObjectHandle stemEntry = runtime::Dictionary::Get(descriptor, "StemV");
  const bool number = stemEntry.Tag() == runtime::ObjectTag::kInteger || stemEntry.Tag() == runtime::ObjectTag::kReal;
  return fonts::DrawsBold(name, flags, number ? stemEntry->AsNumber() / runtime::kFixedOne : 0);
}

void StandardSubstitute::WidenTarget(fonts::MultipleMasterFont::TargetWidths& widths, uint32_t glyph,
                                     runtime::Fixed width) {
  // Rounded: the exact thousandths of the widths read (truncating would
  // turn 500 into 499).
  const int64_t thousandths = (int64_t{width} * 1000 + 0x8000) >> 16;
  const uint16_t target = static_cast<uint16_t>(std::clamp<int64_t>(thousandths, 0, 0xFFFF));
  if (glyph < resources::kStandardGlyphCount && target > widths[glyph]) widths[glyph] = target;
}

void StandardSubstitute::Instantiate(fonts::ProgramFont& font, const runtime::ObjectHandle& descriptor, uint32_t flags,
                                     const fonts::MultipleMasterFont::TargetWidths& widths) {
  fonts::DescriptorRecord record;
  record.flags = flags;
  record.capHeight = static_cast<uint16_t>(DescriptorInteger(descriptor, "CapHeight", 680, 0, 0xFFFF));
  record.stemV = SubstituteStem(descriptor, flags);
  record.xHeight = static_cast<uint16_t>(DescriptorInteger(descriptor, "XHeight", 0, 0, 0xFFFF));
  // An x-height far from what a cap height allows (250 under caps of 700)
  // is a producer's slip, and believed it shrinks every lowercase letter:
  // the face's own x-height serves instead.
  const int32_t givenCapHeight = DescriptorInteger(descriptor, "CapHeight", 0, 0, 0xFFFF);
  if (record.xHeight != 0 && givenCapHeight != 0) {
    const int32_t ratioPercent = record.xHeight * 100 / givenCapHeight;
    if (ratioPercent < kLowestXHeightPercent || ratioPercent > kHighestXHeightPercent) record.xHeight = 0;
  }
  // The same against the width of "x", which is about as wide as the
  // x-height is high: from 0.7 of it in monospaced faces to about twice it
  // in condensed ones.
  const uint32_t xWidth = widths[StandardGlyphX()];
  if (record.xHeight != 0 && xWidth != 0) {
    const uint32_t percentOfWidth = record.xHeight * 100u / xWidth;
    if (percentOfWidth < kLowestXHeightPercentOfWidth || percentOfWidth > kHighestXHeightPercentOfWidth) {
      record.xHeight = 0;
    }
  }
  // An angle leaning back (positive) is drawn upright.
  record.italicAngle = static_cast<int16_t>(DescriptorInteger(descriptor, "ItalicAngle", 0, -32768, 0));
  runtime::LibraryContext* context = font.Context();
  font.Program() = runtime::CountedRef<fonts::FontProgram>::Adopt(
      context, runtime::NewObject<fonts::MultipleMasterFont>(context, context, record, widths));
}

}  // namespace content
