#include "content/FontDict.h"

#include "content/CompositeFont.h"
#include "content/ResourceFiles.h"
#include "content/SimpleFont.h"
#include "content/Type3Font.h"
#include "pdf/Document.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/memory/TransientBlocks.h"

namespace content {

runtime::CountedRef<runtime::FontBase> FontDict::Create(pdf::Document& document,
                                                        const runtime::ObjectHandle& dict,
                                                        ExternalCidFonts* external,
                                                        GlyphProcedurePainter* painter) {
  runtime::LibraryContext* context = document.Context();
  const runtime::ObjectHandle fontDict = dict.AsDictionary();
  // Create makes no fallback for an odd Subtype: whatever GetName does with a missing or non-name
  // entry passes to the caller.
  const std::string_view subtype = runtime::Dictionary::GetName(fontDict, "Subtype")->AsName().View();
  if (subtype == "Type1" || subtype == "MMType1" || subtype == "TrueType") {
    SimpleFont* font = runtime::NewObject<SimpleFont>(context, context, fontDict);
    // Held from here on, so that an error while loading frees the font.
    runtime::CountedRef<runtime::FontBase> ref =
        runtime::CountedRef<runtime::FontBase>::Adopt(context, font);
    font->LoadFromDict(document);
    return ref;
  }
  if (subtype == "Type0") {
    CompositeFont* font = runtime::NewObject<CompositeFont>(context, context, fontDict);
    runtime::CountedRef<runtime::FontBase> ref =
        runtime::CountedRef<runtime::FontBase>::Adopt(context, font);
    font->LoadFromDict(document, external);
    return ref;
  }
  if (subtype == "Type3") {
    // Only Type 3 fonts take the painter, which draws their glyph procedures.
    Type3Font* font = runtime::NewObject<Type3Font>(context, context, fontDict, painter);
    runtime::CountedRef<runtime::FontBase> ref =
        runtime::CountedRef<runtime::FontBase>::Adopt(context, font);
    font->LoadFromDict(document);
    return ref;
  }
  // Any other Subtype (a misspelled or future one) gets no font.
  runtime::ThrowRuntime(runtime::kUnsupported);
}

runtime::CountedRef<runtime::FontBase> FontDict::Undrawn(pdf::Document& document, const runtime::ObjectHandle& dict) {
  runtime::LibraryContext* context = document.Context();
  // Unlike Create, a missing or non-name Subtype is tolerated here: it becomes the empty view and
  // falls through to the simple-font path.
  const runtime::ObjectHandle subtypeEntry = runtime::Dictionary::Get(dict, "Subtype");
  const std::string_view subtype =
      subtypeEntry.Tag() == runtime::ObjectTag::kName ? subtypeEntry->AsName().View() : std::string_view();
  if (subtype == "Type0") {
    CompositeFont* font = runtime::NewObject<CompositeFont>(context, context, dict);
    runtime::CountedRef<runtime::FontBase> ref = runtime::CountedRef<runtime::FontBase>::Adopt(context, font);
    // Cleared after Adopt, so a throw in KeepCodesOnly still frees the font.
    font->isUsable = 0;
    font->KeepCodesOnly(document);
    return ref;
  }
  // Type 3 and unknown Subtypes also land here and keep a SimpleFont that measures nothing.
  SimpleFont* font = runtime::NewObject<SimpleFont>(context, context, dict);
  runtime::CountedRef<runtime::FontBase> ref = runtime::CountedRef<runtime::FontBase>::Adopt(context, font);
  font->isUsable = 0;
  // Type 3 widths are in glyph space: without the font's matrix they say
  // nothing.
  if (subtype == "Type1" || subtype == "MMType1" || subtype == "TrueType") {
    font->KeepWidthsOnly(runtime::Dictionary::Get(dict, "FontDescriptor"));
  }
  return ref;
}

// With documentFiles_ false, external_ may be null, and composite fonts then read no external
// files.
runtime::CountedRef<runtime::FontBase> DocumentFontFactory::CreateFont(pdf::Document& document,
                                                                       const runtime::ObjectHandle& dict) {
  // The document's set is looked up at each build: the fonts' cache (and
  // the set with it) is remade when the document's decryption changes.
  return FontDict::Create(document, dict, documentFiles_ ? &ExternalCidFonts::Of(document) : external_, painter_);
}

}  // namespace content
