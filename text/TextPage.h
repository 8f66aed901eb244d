#pragma once
// What a text handler is played for: the page, its resources and visible
// box, and where the fonts' Unicode comes from; and the loading and
// playing of a page that every text driver shares.
#include <cstdint>

#include "content/ContentHandler.h"
#include "runtime/objects/ObjectHandle.h"
#include "runtime/geometry/Rect.h"

namespace pdf {
class Document;
}

namespace text {

class TextFontSource;

struct TextPage {
  runtime::LibraryContext* owner = nullptr;
  content::PlaySetup info;
  runtime::ObjectHandle page;
  runtime::ObjectHandle resources;
  // Strings outside it are invisible; unbounded when not set.
  runtime::Rect visibleBox{runtime::kFixedLowest, runtime::kFixedLowest, runtime::kFixedMax,
                           runtime::kFixedMax};
  TextFontSource* fonts = nullptr;
  void* target = nullptr;
  int32_t width = 0;
  int32_t height = 0;

  // Page `pageIndex` of `document`: its dictionary, resources and visible
  // box (the media box cut by the crop box).
  static TextPage Load(runtime::LibraryContext* owner, pdf::Document& document, int32_t pageIndex,
                       content::FontSource* fonts, TextFontSource* textFonts);
  // Plays the page's content into `handler`, then the appearances of its
  // annotations that the painter draws, links left out, each from a fresh
  // page state; the early stop of text extraction ends the play quietly.
  // An error of the content passes on after the annotations have played;
  // an annotation that fails ends only itself.
  void Play(content::ContentHandler& handler) const;
};

}  // namespace text
