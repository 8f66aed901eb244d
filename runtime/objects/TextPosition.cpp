/*
 * Compares two positions field by field, from page to the after flag. It returns the first nonzero
 * comparison, or 0 when every field matches.
 */
#include "runtime/objects/TextPosition.h"

#include "runtime/containers/Comparators.h"

namespace runtime {

int TextPosition::Compare(const TextPosition& a, const TextPosition& b) {
  if (int order = ThreeWay(a.page, b.page)) return order;
  if (int order = ThreeWay(a.operation, b.operation)) return order;
  if (int order = ThreeWay(a.string, b.string)) return order;
  if (int order = ThreeWay(a.glyph, b.glyph)) return order;
  if (int order = ThreeWay(a.character, b.character)) return order;
  return ThreeWay(a.after, b.after);
}

}  // namespace runtime
