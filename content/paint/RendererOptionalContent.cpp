// Optional content: the painter counts the marked-content sequences open
// and, from the first one whose group is off until it ends, paints nothing.
#include "content/OptionalContent.h"
#include "content/Renderer.h"
#include "pdf/Document.h"
#include "runtime/ErrorTrap.h"

namespace content {

void Renderer::BeginMarkedContent(bool, int32_t, int32_t, const runtime::ObjectHandle*) {
  if (markedDepth_ < UINT32_MAX) ++markedDepth_;
}

void Renderer::EndMarkedContent() {
  if (markedDepth_ == 0) return;  // an EMC without its BDC
  if (hiddenDepth_ == markedDepth_) hiddenDepth_ = 0;
  --markedDepth_;
}

void Renderer::BeginOptionalContent(const runtime::ObjectHandle& properties) {
  if (hiddenDepth_ == 0 && !ShowsOptional(properties)) hiddenDepth_ = markedDepth_;
}

bool Renderer::ShowsOptional(const runtime::ObjectHandle& properties) {
  if (properties.IsNull() || Page().document == nullptr) return true;
  bool visible = true;
  runtime::ErrorTrap trap(Owner());
  if (!trap.Run([&] { visible = OptionalContent::Visible(*Page().document, properties); })) {
    trap.SetHandled();
    if (!trap.HoldsRecord() || runtime::IsCancelOrNoDataError(trap.Held())) trap.Rethrow();
    trap.Close();
    visible = true;
  }
  return visible;
}

}  // namespace content
