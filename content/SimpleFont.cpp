#include "content/SimpleFont.h"

#include <string>

#include "fonts/EmbeddedProgram.h"
#include "fonts/FontError.h"
#include "fonts/MultipleMasterFont.h"
#include "fonts/SimpleFontEncoding.h"
#include "fonts/StandardFonts.h"
#include "content/StandardSubstitute.h"
#include "content/SubstituteGlyphLookup.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/errors/ErrorTrap.h"

namespace content {
namespace {

// The width of codes the Widths array leaves out: the descriptor's
// MissingWidth, 0 without a descriptor.
runtime::Fixed MissingWidthOf(const runtime::ObjectHandle& descriptor) {
  if (descriptor.Tag() != runtime::ObjectTag::kDictionary) return 0;
  return fonts::ThousandthsToFixed(runtime::Dictionary::GetNumberOr(descriptor, "MissingWidth", 0) / runtime::kFixedOne);
}

}  // namespace

void SimpleFont::LoadFromDict(pdf::Document& document) {
  const runtime::ObjectHandle descriptor = runtime::Dictionary::GetOptionalDict(dict_, "FontDescriptor");
  if (!descriptor.IsNull()) {
    // A descriptor without Flags describes plain Latin text.
    const int32_t flags = runtime::Dictionary::GetIntegerOr(descriptor, "Flags", fonts::kFlagNonsymbolic);
    isSymbolic = (static_cast<uint32_t>(flags) & fonts::kFlagNonsymbolic) == 0 ? 1 : 0;
  }
  // Some producers write the BaseFont as a string (of UTF-16 text, even):
  // it names no standard face, but an embedded program still draws the
  // font. Any other kind of value, or none, is malformed.
  const runtime::ObjectHandle baseFont = runtime::Dictionary::Get(dict_, "BaseFont").Resolved();
  if (baseFont.Tag() != runtime::ObjectTag::kName && baseFont.Tag() != runtime::ObjectTag::kString) {
    fonts::ThrowMalformedFont();
  }
  // Names are stored zero-terminated; one with a zero byte inside matches
  // no standard name by its full length either.
  const std::string_view baseName =
      baseFont.Tag() == runtime::ObjectTag::kName ? baseFont->AsName().View() : std::string_view();
  standardIndex_ = baseName.find('\0') == std::string_view::npos
                       ? fonts::StandardFontAlias(baseName.data())
                       : fonts::kNotStandard;
  deviceBold = StandardSubstitute::DescribesBold(baseName, descriptor);

  if (!descriptor.IsNull() &&
      fonts::EmbeddedProgram::FindEmbeddedProgram(document, *this, descriptor, true)) {
    source_ = Source::kEmbedded;
  }
  // A font with neither a program nor a descriptor says nothing of its
  // face but its name: the standard face that name suggests draws it, so
  // that its text is not lost.
  const int faceIndex =
      standardIndex_ == fonts::kNotStandard && descriptor.IsNull() ? fonts::StandardFaceForName(baseName) : standardIndex_;
  if (program_.Get() == nullptr) {
    program_ = StandardSubstitute::ForIndex(context_, faceIndex);
    if (program_.Get() != nullptr) source_ = Source::kBuiltin;
  }
  if (program_.Get() == nullptr) {
    // A symbolic font whose encoding cannot be trusted to name Latin
    // glyphs is still drawn with the substitute, its codes read through
    // its ToUnicode map where it has one: drawing nothing loses text the
    // file plainly holds. Such a font needs its own widths: the
    // substitute's letters say nothing about where its codes should go.
    const bool substitutable = fonts::SimpleFontEncoding::CanSubstitute(dict_, isSymbolic != 0);
    fonts::CMapRef toUnicode;
    if (!substitutable) {
      toUnicode = SubstituteGlyphLookup::ParseToUnicode(document, runtime::Dictionary::Get(dict_, "ToUnicode"));
    }
    if ((substitutable || !runtime::Dictionary::Get(dict_, "Widths").IsNull()) &&
        StandardSubstitute::ReadDescriptor(*this, descriptor, toUnicode.Get())) {
      source_ = Source::kMultipleMaster;
    } else {
      isUsable = 0;
      KeepWidthsOnly(descriptor);
    }
    return;
  }
  fonts::FontProgram& program = *program_;
  if (program.KeyKind() != fonts::GlyphKeyKind::kNames && program.KeyKind() != fonts::GlyphKeyKind::kCodes) {
    isUsable = 0;
    return;
  }
  fonts::CodeGlyphTable& table = InstallCodeTable();
  // The built-in faces have the standard Latin glyphs only: the device's
  // font shows the other letters a substitute's text asks for.
  const bool substitute = source_ == Source::kBuiltin && dynamic_cast<fonts::MultipleMasterFont*>(&program) != nullptr;
  fonts::SimpleFontEncoding::ReadEncoding(table, dict_, program, isSymbolic != 0, substitute);

  const runtime::Fixed missing = MissingWidthOf(descriptor);
  const bool hasWidths = !runtime::Dictionary::Get(dict_, "Widths").IsNull();
  // The Widths place the letters the file was laid out with, whether or
  // not a descriptor comes with them: a standard font's own widths know
  // nothing of the letters its substitute lacks (the device draws those),
  // which would then overlap the next. A standard font's Widths that
  // cannot be read leave its own widths, as a font without any would.
  const bool standardWidthsBehind = descriptor.IsNull() && standardIndex_ != fonts::kNotStandard;
  if (hasWidths && !standardWidthsBehind) {
    fonts::SimpleFontEncoding::ReadWidths(table, dict_, missing, 65);
  } else if (faceIndex == fonts::kNotStandard) {
    fonts::ThrowMalformedFont();
  } else if (!hasWidths ||
             !runtime::TryCatch(
                 context_, [&] { fonts::SimpleFontEncoding::ReadWidths(table, dict_, missing, 65); },
                 runtime::TakeMalformed)) {
    // A standard font's own widths, matched by glyph name: an embedded
    // program numbers its glyphs its own way.
    fonts::SimpleFontEncoding::StandardWidthsByName(table, faceIndex, program, missing);
  }
}

void SimpleFont::KeepWidthsOnly(const runtime::ObjectHandle& descriptor) {
  if (runtime::Dictionary::Get(dict_, "Widths").IsNull()) return;
  if (!runtime::TryCatch(
          context_,
          [&] {
            fonts::SimpleFontEncoding::ReadWidths(InstallCodeTable(), dict_, MissingWidthOf(descriptor), 65);
          },
          runtime::TakeMalformed)) {
    SetEncoding(nullptr);
  }
}

}  // namespace content
