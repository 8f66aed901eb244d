#pragma once
// A "Group" dictionary read as a transparency group (a form's or a page's):
// its flags and the colour space its content composes in.
#include "color/ColorSpace.h"
#include "runtime/objects/ObjectHandle.h"

namespace color {
class ColorContext;
}

namespace paint {

struct TransparencyGroup {
  // "S" is the name Transparency; without it the other entries do not
  // count and the group paints like plain content.
  bool transparency = false;
  bool isolated = false;
  bool knockout = false;

  // The flags of `group` (all false when it is no dictionary).
  static TransparencyGroup ReadFlags(const runtime::ObjectHandle& group);
  // The colour space a group composes in: its "CS", built with
  // `resources`, when it is a transparency group that names one; else
  // `parent`. Errors of "CS" pass on.
  static color::ColorSpaceRef ParseAttrs(color::ColorContext& colors, const runtime::ObjectHandle& group,
                                         const runtime::ObjectHandle& resources, color::ColorSpaceRef parent);
};

class PageGroup {
 public:
  // The colour space `page` (a page dictionary, `resources` its inherited
  // resources) composes its content in: its "Group" read as above, or
  // `parent` without one.
  static color::ColorSpaceRef ColorSpace(color::ColorContext& colors, const runtime::ObjectHandle& page,
                                         const runtime::ObjectHandle& resources, color::ColorSpaceRef parent);
};

}  // namespace paint
