/*
 * Builds one document's interaction parts around its page view and wires them into a viewer.
 * Attach first undoes any earlier attachment, then points the viewer's pen target, search source,
 * render-region overlay, link highlights and link-border decoration at these parts. Detach undoes
 * each of these, but clears the viewer's pen target and search source only while they still point
 * here.
 */
#include "viewer/DocumentInteraction.h"

#include "viewer/RenderRegion.h"
#include "viewer/Viewer.h"
#include "paint/Type3Painting.h"

namespace viewer {

// Members are built in declaration order, so selection, fonts and textFonts already exist when
// pen, searchSource and overlay take them.
DocumentInteraction::DocumentInteraction(runtime::LibraryContext* context, pdf::Document& document, PageView& view,
                                         runtime::HostServices* host)
    : fonts(document, &paint::Type3GlyphPainter()),
      textFonts(document),
      actions(context, document, view, host),
      pen(view, document, actions, selection, &fonts, &textFonts),
      searchSource(view, document, selection, &fonts, &textFonts),
      overlay(document, selection, &fonts, &textFonts),
      linkHighlights(document),
      reading(&document, this, &view),
      view_(view) {
  // The pen passes its focus changes to the link highlights.
  pen.SetFocusListener(&linkHighlights);
}

DocumentInteraction::~DocumentInteraction() { Detach(); }

void DocumentInteraction::Attach(Viewer& viewer) {
  Detach();
  viewer_ = &viewer;
  viewer.penTarget_ = &pen;
  viewer.search_.source = &searchSource;
  viewer.search_.SetFailed();  // the next Find Next starts afresh
  overlay.Attach(viewer.renderRegion_);
  linkHighlights.Attach(viewer.renderRegion_);
  if (viewer.renderRegion_ != nullptr) viewer.renderRegion_->SetDecoration(&linkBorders);
  view_.SetFocusedLinkSource(&pen);
  view_.SetReadingPositionKeeper(&reading);
}

void DocumentInteraction::Detach() {
  if (viewer_ == nullptr) return;
  overlay.Attach(nullptr);
  linkHighlights.Attach(nullptr);
  if (viewer_->renderRegion_ != nullptr) viewer_->renderRegion_->SetDecoration(nullptr);
  view_.SetFocusedLinkSource(nullptr);
  view_.SetReadingPositionKeeper(nullptr);
  if (viewer_->penTarget_ == &pen) viewer_->penTarget_ = nullptr;
  // Another document's search source and its job are left untouched.
  if (viewer_->search_.source == &searchSource) {
    viewer_->search_.DropJob();
    viewer_->search_.source = nullptr;
  }
  viewer_ = nullptr;
}

}  // namespace viewer
