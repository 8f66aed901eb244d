#pragma once
// The Unicode side of a document's fonts for the text handlers: each
// font's code-to-Unicode map from the document's map cache, found through
// the font's dictionary. A few recent fonts keep their maps at hand, each
// held by a count so that neither goes while the handlers use it.
#include <cstdint>

#include "text/TextFontSource.h"
#include "content/FontUnicode.h"
#include "fonts/ProgramFont.h"
#include "pdf/Document.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/objects/FontBase.h"

namespace text {

class DocumentTextFontSource final : public TextFontSource {
 public:
  explicit DocumentTextFontSource(pdf::Document& document) : document_(document), maps_(document.Context()) {}

  runtime::FontResource* ResourceFor(runtime::FontBase& font) override {
    for (Slot& slot : recent_) {
      if (slot.font.Get() == &font) return slot.map.Get();
    }
    auto* program = dynamic_cast<fonts::ProgramFont*>(&font);
    if (program == nullptr) return nullptr;
    fonts::UnicodeMapRef map;
    // A font whose Unicode cannot be read shows text without Unicode. A map
    // that could not be read for want of memory is not remembered as
    // missing: the text asked for then is cut short (the skip record says
    // so), and the next text of the font, with memory back, reads it.
    bool outOfMemory = false;
    runtime::CatchAllExceptCancel(
        document_.Context(), [&] { map = maps_.Get(document_, program->Dict()); },
        [&](const runtime::ErrorRecord& error) { outOfMemory = error.IsRuntime(runtime::kOutOfMemory); });
    if (outOfMemory) return nullptr;
    Slot& slot = recent_[next_];
    next_ = (next_ + 1) % kSlots;
    slot.font = runtime::FontHold(document_.Context(), &font);
    slot.map = std::move(map);
    return slot.map.Get();
  }

 private:
  static constexpr uint32_t kSlots = 8;
  struct Slot {
    runtime::FontHold font;
    fonts::UnicodeMapRef map;
  };

  pdf::Document& document_;
  content::UnicodeMapCache maps_;
  Slot recent_[kSlots];
  uint32_t next_ = 0;
};

}  // namespace text
