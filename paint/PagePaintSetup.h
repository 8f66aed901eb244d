#pragma once
// What painting a page starts from: the page object with its boxes and
// unit, its resources, the machine that plays its content, and the page
// description that every band of it is painted over. The page renderer
// and the reflow painter both start here, so the page's unit, its
// structure parents and its resources reach what they paint alike.
//
//   paint::PagePaintSetup setup(document, index);
//   int32_t width = 0, height = 0;
//   const runtime::Matrix matrix = setup.DeviceMatrix(setup.Boxes().rotation, dpi, width, height);
//   const content::PlaySetup info = setup.Info(matrix, fonts, &forms, &images);
//   content::ContentStream::Run(setup.Machine(), renderer);
#include <cstdint>

#include "content/ContentHandler.h"
#include "content/ContentOwner.h"
#include "content/PageProgramCache.h"
#include "pdf/PageBoxes.h"
#include "runtime/geometry/Matrix.h"
#include "runtime/objects/ObjectHandle.h"

namespace pdf {
class Document;
}
namespace raster {
class ReducedImageCache;
class SmallImageCache;
}

namespace content {
class FormCache;
}

namespace paint {

class PagePaintSetup {
 public:
  // Loads page `index` (from 0) and builds the machine over its content.
  // Errors of the page tree and of the page's boxes are raised; a machine
  // that finds no memory raises kOutOfMemory.
  PagePaintSetup(pdf::Document& document, int32_t index);
  // As above, with the page's program from `programs` (kept there for the
  // next draw where memory allows).
  PagePaintSetup(pdf::Document& document, int32_t index, content::PageProgramCache* programs);
  ~PagePaintSetup();
  PagePaintSetup(const PagePaintSetup&) = delete;
  PagePaintSetup& operator=(const PagePaintSetup&) = delete;

  // The matrix from the page's user space, turned `rotation` degrees
  // clockwise, to device pixels at `dpi`, a page unit counting as the page
  // says; the device size goes to `width` and `height`.
  // kOverflow for a page wider or taller than the renderer takes.
  runtime::Matrix DeviceMatrix(int32_t rotation, double dpi, int32_t& width, int32_t& height) const;
  // The page painted through `matrix`, with the document's caches.
  content::PlaySetup Info(const runtime::Matrix& matrix, content::FontSource* fonts, content::FormCache* forms,
                raster::SmallImageCache* images, raster::ReducedImageCache* reducedImages = nullptr) const;

  const runtime::ObjectHandle& Page() const { return page_; }
  // The page object's number in the file.
  uint32_t PageNumber() const { return pageNumber_; }
  const pdf::PageBoxes& Boxes() const { return boxes_; }
  // Points per unit of the page's user space.
  double Unit() const { return unit_; }
  const runtime::ObjectHandle& Resources() const { return resources_; }
  content::ContentMachine& Machine() const { return *program_->machine; }

 private:
  pdf::Document& document_;
  uint32_t pageNumber_;
  runtime::ObjectHandle page_;
  pdf::PageBoxes boxes_;
  double unit_ = 1.0;
  runtime::ObjectHandle resources_;
  content::PageProgramCache* programs_;
  content::PageProgramCache::Ref program_;
};

}  // namespace paint
