#pragma once
// Turns a PDF font dictionary into its font object, by Subtype; the
// document's font cache builds its fonts through DocumentFontFactory.
#include "content/ResourceFiles.h"
#include "pdf/FontCache.h"
#include "runtime/objects/CountedRef.h"
#include "runtime/objects/FontBase.h"
#include "runtime/objects/ObjectHandle.h"

namespace content {

class GlyphProcedurePainter;

class FontDict {
 public:
  // A new font of `dict`: simple fonts for "Type1", "MMType1" and
  // "TrueType", composite fonts for "Type0"; kMalformed when "Subtype" is no name, kUnsupported for
  // Subtypes not handled here. Errors of the build pass on.
  // Composite fonts without a program of their own look for external CID
  // font files through `external` (none: no files are read). Type 3 fonts
  // draw their glyph procedures through `painter` (none: never).
  static runtime::CountedRef<runtime::FontBase> Create(pdf::Document& document,
                                                       const runtime::ObjectHandle& dict,
                                                       ExternalCidFonts* external = nullptr,
                                                       GlyphProcedurePainter* painter = nullptr);
  // A font of `dict` that draws nothing, for a dictionary Create could not
  // load: a simple font measures its codes by its "Widths", a composite
  // font by its "Encoding" and its descendant's widths, where those can be
  // read; other kinds, and fonts whose entries for that are broken too,
  // measure nothing.
  static runtime::CountedRef<runtime::FontBase> Undrawn(pdf::Document& document, const runtime::ObjectHandle& dict);
};

class DocumentFontFactory final : public pdf::FontFactory {
 public:
  DocumentFontFactory() = default;
  // With the external CID font files shared through `external`, and Type 3
  // glyph procedures drawn through `painter`.
  explicit DocumentFontFactory(ExternalCidFonts* external, GlyphProcedurePainter* painter = nullptr)
      : external_(external), painter_(painter) {}
  // With the external CID font files of the document's own shared set
  // (ExternalCidFonts::Of), and Type 3 glyph procedures through `painter`.
  static DocumentFontFactory WithDocumentFiles(GlyphProcedurePainter* painter) {
    DocumentFontFactory factory(nullptr, painter);
    factory.documentFiles_ = true;
    return factory;
  }
  runtime::CountedRef<runtime::FontBase> CreateFont(pdf::Document& document,
                                                    const runtime::ObjectHandle& dict) override;

 private:
  ExternalCidFonts* external_ = nullptr;
  GlyphProcedurePainter* painter_ = nullptr;
  bool documentFiles_ = false;
};

}  // namespace content
