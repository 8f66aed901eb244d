#pragma once
// What the running cooperative thread is drawing or loading, innermost
// first: an object shared by every thread (a font, a form) that must not
// be entered again from inside itself marks itself here for as long as it
// is drawn, so that the mark belongs to the call and not to the object.
// Another thread drawing the same object at the same time has a chain of
// its own. Work moved to a fresh thread (RunWithStack) carries the chain
// of the thread that waits for it.
//
//   runtime::DrawScope scope(runtime::DrawScope::kGlyphProcedure, &font, 0);
#include <cstdint>

namespace runtime {

class DrawScope {
 public:
  enum Kind : uint8_t { kGlyphProcedure, kFontLoad, kObjectLoad };

  // Marks `identity` as entered for `kind`. Raises kStackExhausted when the
  // chain already holds it for that kind (the object would enter itself
  // without end), or when `maxDepth` (0: no limit) entries of that kind are
  // already there.
  DrawScope(Kind kind, const void* identity, uint32_t maxDepth);
  ~DrawScope();
  DrawScope(const DrawScope&) = delete;
  DrawScope& operator=(const DrawScope&) = delete;

  // How many entries of `kind` the running thread's chain holds.
  static uint32_t Depth(Kind kind);

 private:
  Kind kind_;
  const void* identity_;
  DrawScope* outer_;
  DrawScope** head_;
};

}  // namespace runtime
