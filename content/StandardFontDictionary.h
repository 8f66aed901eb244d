#pragma once
// The font of a standard font name that a content stream selects with no
// such entry in its resources (form appearances written with an empty
// Resources dictionary and "/Helvetica 12 Tf", typically). Readers draw
// these with the standard face, so the text is not lost: the font is
// built from a made dictionary naming only the BaseFont, and kept in the
// document's font cache under a key of its own.
#include <string_view>

#include "pdf/Document.h"
#include "pdf/FontCache.h"

namespace content {

// The font for `name`, or an empty reference when `name` is not one of the
// standard 14 names or their usual aliases. Errors of building it pass on.
runtime::CountedRef<runtime::FontBase> StandardFontForMissingResource(pdf::Document& document,
                                                                      std::string_view name,
                                                                      pdf::FontFactory& factory);

}  // namespace content
