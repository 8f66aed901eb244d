// Images: image XObjects and inline images, drawn by the image routines
// through the painter's clip, fill alpha and blend mode.
#include "paint/ImageDraw.h"
#include "content/InlineImage.h"
#include "paint/Renderer.h"
#include "pdf/Document.h"
#include "raster/SmallImageCache.h"
#include "runtime/memory/ArenaScope.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/errors/ErrorTrap.h"

namespace paint {

namespace {

// The painter's composite: through the clip in force with the fill alpha
// and the blend mode, counted in the painted area.
class PainterImageCompositor final : public ImageCompositor {
 public:
  explicit PainterImageCompositor(Renderer& renderer) : renderer_(renderer) {}
  void Composite(raster::PipelineNode* coverage, raster::PipelineNode* source, const runtime::IntRect& area) override {
    renderer_.PaintThroughClip(coverage, source, area, content::ColorTarget::kFill);
  }

 private:
  Renderer& renderer_;
};

// The small-image cache key of the XObject `name` names: its indirect
// reference in the resources' "XObject" dictionary. False when it is not
// a reference (then the image is not cached).
bool XObjectCacheKey(const runtime::ObjectHandle* resources, std::string_view name, const pdf::Document* document,
                     raster::SmallImageKey& key) {
  if (resources == nullptr) return false;
  const runtime::ObjectHandle xobjects = runtime::Dictionary::Get(*resources, "XObject");
  if (xobjects.Tag() != runtime::ObjectTag::kDictionary) return false;
  const runtime::ObjectValue* value = runtime::Dictionary::FindByName(xobjects.Value(), name);
  if (value == nullptr || !value->Is(runtime::ObjectTag::kReference)) return false;
  const runtime::ObjectReference reference = value->AsReference();
  key = raster::SmallImageKey{reinterpret_cast<uintptr_t>(document), reference.number, reference.generation};
  return true;
}

}  // namespace

template <class Draw>
void Renderer::DrawImageConfined(bool imageMask, const Draw& draw) {
  const runtime::IntRect area = ClipBounds();
  if (area.IsEmpty()) return;
  // An image that cannot be drawn (a kind not decoded, broken data, beyond
  // the budget) is reported and the page goes on without it.
  const bool drawn = runtime::TryCatch(Owner(), [&] {
    runtime::ArenaScope scope(Arena());
    PainterImageCompositor compositor(*this);
    ImageDrawContext context;
    context.context = Owner();
    context.arena = &Arena();
    context.layer = &Layer();
    context.clipRegion = &ClipRegion();
    context.clipNode = ClipNode();
    context.ctm = CurrentTransform();
    context.compositor = &compositor;
    context.colors = &Colors();
    context.document = Page().document;
    if (State().resources != nullptr) context.resources = *State().resources;
    context.cache = Page().images;
    context.kept = Page().reducedImages;
    context.shrinkableBandBytes = paint_.shrinkableBandBytes;
    // An image mask paints the fill colour (or pattern) through it.
    if (imageMask) {
      context.fill = ColorSource(content::ColorTarget::kFill, area);
      if (context.fill == nullptr) return;
    }
    draw(context);
  }, [&](const runtime::ErrorRecord& error) {
    return runtime::HandledIf(!EndsPlay(error) &&
                              (error.IsRuntime(error.code) || error.Is(runtime::kDataIoDomain, error.code)) &&
                              !error.IsRuntime(runtime::kStackExhausted));
  });
  if (!drawn) Notify(PaintNotice::kImageNotPainted);
}

void Renderer::DoXObject(std::string_view name) {
  if (OutsideActiveSegment() || Hidden()) return;
  const runtime::ObjectHandle object = content::FindNamedResource(State().resources, "XObject", name);
  if (object.Tag() != runtime::ObjectTag::kDictionary) return;
  if (!ShowsOptional(runtime::Dictionary::Get(object, "OC"))) return;
  const runtime::ObjectHandle subtype = runtime::Dictionary::Get(object, "Subtype");
  if (!subtype->Is(runtime::ObjectTag::kName) || !subtype->AsName().Equals("Image")) return;
  const runtime::ObjectHandle mask = runtime::Dictionary::Get(object, "ImageMask");
  const bool imageMask = mask->Is(runtime::ObjectTag::kBoolean) && mask->AsBoolean();
  raster::SmallImageKey key;
  bool keyed = false;
  DrawImageConfined(imageMask, [&](ImageDrawContext& context) {
    keyed = XObjectCacheKey(State().resources, name, Page().document, key);
    ImageDraw::DrawXObject(context, object, keyed ? &key : nullptr);
  });
  FlushAndYield();
}

void Renderer::PaintImage(const content::InlineImage& image, uint32_t) {
  if (OutsideActiveSegment() || Hidden()) return;
  DrawImageConfined(image.imageMask, [&](ImageDrawContext& context) { ImageDraw::DrawInline(context, image); });
  FlushAndYield();
}

}  // namespace paint
