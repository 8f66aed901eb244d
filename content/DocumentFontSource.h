#pragma once
// The font source of a page: every font dictionary goes through the
// document's font cache, so that the fonts are built once per document.
// A source that paints passes the painter's glyph-procedure painter, which
// the Type 3 fonts it creates or hands out draw their glyphs through.
//
//   content::DocumentFontSource fonts(document, &paint::Type3GlyphPainter());
//   content::PlaySetup page;
//   page.fonts = &fonts;
#include "content/ContentHandler.h"
#include "content/FontDict.h"
#include "content/StandardFontDictionary.h"
#include "content/Type3Font.h"
#include "pdf/Document.h"

namespace content {

class DocumentFontSource final : public FontSource {
 public:
  explicit DocumentFontSource(pdf::Document& document, GlyphProcedurePainter* painter = nullptr)
      : document_(document), factory_(DocumentFontFactory::WithDocumentFiles(painter)), painter_(painter) {}
  runtime::CountedRef<runtime::FontBase> FindFont(const runtime::ObjectHandle& fontDictionary) override {
    runtime::CountedRef<runtime::FontBase> font = document_.Fonts().GetOrCreate(document_, fontDictionary, factory_);
    // A Type 3 font first made by a source that only reads text draws its
    // glyphs once a painting source asks for it.
    if (painter_ != nullptr && font.Get() != nullptr && font->IsType3()) {
      static_cast<Type3Font*>(font.Get())->UsePainter(painter_);
    }
    return font;
  }
  runtime::CountedRef<runtime::FontBase> UndrawnFont(const runtime::ObjectHandle& fontDictionary) override {
    return FontDict::Undrawn(document_, fontDictionary);
  }
  runtime::CountedRef<runtime::FontBase> StandardFont(std::string_view name) override {
    return StandardFontForMissingResource(document_, name, factory_);
  }

 private:
  pdf::Document& document_;
  DocumentFontFactory factory_;
  GlyphProcedurePainter* painter_;
};

}  // namespace content
