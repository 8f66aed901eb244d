/*
 * Replays a recorded marked-content operator: it begins the sequence, using the page's
 * StructParents when none was recorded, then any optional content and ActualText.
 */
#include "content/MarkedContentOp.h"

#include "content/ContentHandler.h"

namespace content {

void MarkedContentOp::Play(ContentHandler& handler, uint32_t) const {
  handler.BeginMarkedContent(hasMcid, mcid,
                             hasStructParents ? structParents : handler.Page().structParents,
                             element);
  if (optional != nullptr) handler.BeginOptionalContent(*optional);
  if (hasActualText) handler.BeginActualText(actualText, actualTextLength);
}

}  // namespace content
