/*
 * Two object caches keyed by ViewRecord sit side by side: lists_ holds built link lists and
 * values_ holds only each page's value. Build fetches the page's content model from the document's
 * model cache, runs the link builder only when the model has lines, and records the value either
 * way. PageValue consults values_, then lists_, and builds only when neither knows the value.
 */
#include "text/LinkTextCache.h"

#include "text/PageModel.h"
#include "pdf/Document.h"
#include "runtime/errors/CheckedSize.h"
#include "runtime/memory/TransientBlocks.h"

namespace text {

LinkTextCache::LinkTextCache(runtime::LibraryContext* owner, pdf::Document& document, uint64_t modelOwner,
                             PageModelBuilder& models, PageLinkTextBuilder& links)
    : owner_(owner),
      document_(document),
      modelOwner_(modelOwner),
      models_(models),
      links_(links),
      lists_(owner),
      values_(owner) {}

runtime::CountedRef<PageLinkText> LinkTextCache::GetOrBuild(const ViewRecord& view) {
  return lists_.Get(view, [&] {
    runtime::CountedRef<PageLinkText> list = Build(view);
    // A list costs its arena bytes plus kListOverhead, added with an overflow check, so a
    // 12000-byte list is charged 12500. No list costs nothing.
    const uint32_t bytes = list ? runtime::AddSizeChecked(owner_, list->ByteCount(), kListOverhead) : 0;
    return runtime::ObjectCache<PageLinkText, ViewRecord>::Built{std::move(list), bytes};
  });
}

runtime::CountedRef<PageLinkText> LinkTextCache::Build(const ViewRecord& view) {
  const pdf::PageModelCache::Ref model =
      document_.PageModels().GetOrCreate(document_, pdf::PageModelKey{modelOwner_, view.pageIndex, 0}, models_);
  runtime::CountedRef<PageLinkText> list;
  if (model && !static_cast<const PageModel&>(*model).Lines().IsEmpty()) {
    list = links_.Build(view, static_cast<const PageModel&>(*model));
  }
  // Recording 0 for a page without a list lets later peeks answer without building again.
  RecordValue(view, list ? list->pageValue : 0);
  return list;
}

void LinkTextCache::RecordValue(const ViewRecord& view, int32_t value) {
  runtime::CountedRef<PageValueItem> item = values_.Get(view, [&] {
    auto* fresh = runtime::NewObject<PageValueItem>(owner_);
    fresh->view = view;
    return runtime::ObjectCache<PageValueItem, ViewRecord>::Built{
        runtime::CountedRef<PageValueItem>::Adopt(owner_, fresh), kValueBytes};
  });
  if (item) item->value = value;
}

int32_t LinkTextCache::PeekPageValue(const ViewRecord& view) const {
  // The value cache is asked first, so a page's value is still found after its list has left
  // lists_.
  if (const runtime::CountedRef<PageValueItem> item = values_.FindRef(view)) return item->value;
  if (const runtime::CountedRef<PageLinkText> list = lists_.FindRef(view)) return list->pageValue;
  return kUndetermined;
}

int32_t LinkTextCache::PageValue(const ViewRecord& view) {
  const int32_t known = PeekPageValue(view);
  if (known != kUndetermined) return known;
  const runtime::CountedRef<PageLinkText> list = GetOrBuild(view);
  return list ? list->pageValue : PeekPageValue(view);
}

}  // namespace text
