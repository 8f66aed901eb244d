/*
 * Turns a page index into what painting starts from: the page found through the page tree and
 * loaded, its boxes, unit and resources read, and its program taken from the program cache or
 * built for this draw alone. The destructor reports a cached program as played. DeviceMatrix
 * scales the dpi by the page's unit, and Info gathers the caches into a PlaySetup.
 */
#include "paint/PagePaintSetup.h"

#include "content/PageMachine.h"
#include "paint/PageRenderer.h"
#include "pdf/Document.h"
#include "pdf/Page.h"
#include "pdf/PageTree.h"
#include "runtime/objects/Dictionary.h"

namespace paint {

namespace {

// Also writes the object's number to `number`. The constructor passes pageNumber_ here, which is
// declared before page_, so its 0 is set first and then overwritten.
runtime::ObjectHandle LoadPage(pdf::Document& document, uint32_t& number, int32_t index) {
  const runtime::ObjectReference reference = pdf::PageTree::FindPageRef(document, index);
  number = reference.number;
  return document.GetObject(reference.number, reference.generation);
}

// The page's program: from `programs`, or built for this draw alone.
content::PageProgramCache::Ref ProgramOf(pdf::Document& document, const runtime::ObjectHandle& page,
                                         content::PageProgramCache* programs) {
  return programs != nullptr ? programs->Get(document, page) : content::PageProgramCache::Build(document, page);
}

}  // namespace

PagePaintSetup::PagePaintSetup(pdf::Document& document, int32_t index) : PagePaintSetup(document, index, nullptr) {}

PagePaintSetup::PagePaintSetup(pdf::Document& document, int32_t index, content::PageProgramCache* programs)
    : document_(document),
      pageNumber_(0),
      page_(LoadPage(document, pageNumber_, index)),
      boxes_(pdf::PageBoxes::Read(page_)),
      unit_(runtime::FixedToDouble(pdf::PageBoxes::ReadUnit(page_))),
      resources_(pdf::Page::GetResources(page_).resources),
      programs_(programs),
      program_(ProgramOf(document, page_, programs)) {}

PagePaintSetup::~PagePaintSetup() {
  // Only a program taken from the cache is reported back; a built one simply goes with the Ref.
  if (programs_ != nullptr) programs_->Played(page_, program_);
}

runtime::Matrix PagePaintSetup::DeviceMatrix(int32_t rotation, double dpi, int32_t& width, int32_t& height) const {
  // A unit of 2 points at 72 dpi gives 144 device pixels per user unit.
  return PageRenderer::PageMatrix(boxes_.box, rotation, dpi * unit_, width, height);
}

content::PlaySetup PagePaintSetup::Info(const runtime::Matrix& matrix, content::FontSource* fonts, content::FormCache* forms,
                              raster::SmallImageCache* images, raster::ReducedImageCache* reducedImages) const {
  content::PlaySetup info;
  info.document = &document_;
  info.matrix = matrix;
  info.fonts = fonts;
  info.forms = forms;
  info.images = images;
  info.reducedImages = reducedImages;
  // -1 when the page has no StructParents entry.
  info.structParents = runtime::Dictionary::GetIntegerOr(page_, "StructParents", -1);
  return info;
}

}  // namespace paint
