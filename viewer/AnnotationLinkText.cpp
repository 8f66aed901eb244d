/*
 * Builds, for one page, the list of its link annotations, each with the characters of the text
 * lines its rectangle meets. The characters of every link go into one arena-backed array, and each
 * entry records its own slice of that array.
 */
#include "viewer/AnnotationLinkText.h"

#include "text/PageModel.h"
#include "pdf/Annotation.h"
#include "pdf/Document.h"
#include "runtime/objects/CountedRef.h"
#include "runtime/threads/Scheduler.h"
#include "runtime/memory/TransientBlocks.h"

namespace viewer {

namespace {
constexpr uint32_t kLinkTextArenaBlock = 2048;
}  // namespace

AnnotationLinkList::AnnotationLinkList(runtime::LibraryContext* context)
    : arena(context, kLinkTextArenaBlock, kLinkTextArenaBlock / 4), links(arena, 4), chars(arena, 64) {}

uint32_t AnnotationLinkList::ByteCount() const {
  // Summed in 64 bits from the capacities, not the sizes, and held at UINT32_MAX when larger.
  const uint64_t bytes = sizeof(AnnotationLinkList) + uint64_t{links.Capacity()} * sizeof(LinkTextEntry) +
                         uint64_t{chars.Capacity()} * sizeof(uint32_t);
  return bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
}

runtime::CountedRef<text::PageLinkText> AnnotationLinkText::Build(const text::ViewRecord& view,
                                                                     const text::PageModel& model) {
  const pdf::PageLinkList annotations(context_, document_.GetPageDict(view.pageIndex));
  if (annotations.LinkCount() == 0) return {};
  auto list = runtime::CountedRef<text::PageLinkText>::Adopt(
      context_, runtime::NewObject<AnnotationLinkList>(context_, context_));
  auto* links = static_cast<AnnotationLinkList*>(list.Get());
  links->view = view;
  const auto& lines = model.Lines();
  const auto& chars = model.Chars();
  // A null record is skipped, but entries keep the loop index, so annotIndex still names the
  // annotation's own slot.
  for (uint32_t i = 0; i < annotations.Count(); ++i) {
    const pdf::LinkRecord* record = annotations.At(i);
    if (record == nullptr) continue;
    LinkTextEntry entry;
    entry.annotIndex = i;
    entry.rect = record->rect;
    entry.firstChar = links->chars.Size();
    const text::OrientedBox area = text::OrientedBox::FromRect(record->rect);
    // Both loops stop at kMaxLinkChars, and the joining space is only added while the count is
    // below it, so a link never holds more.
    for (uint32_t l = 0; l < lines.Size() && entry.charCount < kMaxLinkChars; ++l) {
      runtime::ChargeWork(context_, runtime::kWorkCostLight);
      const text::TextLineRecord& line = lines[l];
      if (!text::OrientedBox::Meets(line.box, area)) continue;
      // Lines of one link are kept apart by a space.
      if (entry.charCount > 0) {
        links->chars.PushBack(0x20);
        ++entry.charCount;
      }
      for (uint32_t c = 0; c < line.charCount && entry.charCount < kMaxLinkChars; ++c) {
        const uint32_t at = line.firstChar + c;
        // A line whose range runs past the page's characters is cut there.
        if (at >= chars.Size()) break;
        links->chars.PushBack(chars[at]);
        ++entry.charCount;
      }
    }
    links->links.PushBack(entry);
  }
  // Counts entries, that is, records that were not null.
  links->pageValue = static_cast<int32_t>(links->links.Size());
  return list;
}

}  // namespace viewer
