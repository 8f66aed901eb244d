// The viewer's side of the user's input: the commands, the keys, the pen,
// the scroll bars, the controls' own events, the popups, another program's
// zoom, sizes, paints and more of the document's bytes, each handed to its
// handler.
#include "runtime/host/HostControls.h"
#include "viewer/InputEvent.h"
#include "viewer/Viewer.h"

namespace viewer {

void Viewer::Handle(const InputEvent& event, InputReply& reply) {
  runtime::HostWindow* source = event.source;
  const auto direction = static_cast<ScrollDirection>(event.id);
  switch (event.kind) {
    case InputKind::kCommand: ExecuteCommand(event.id); return;
    case InputKind::kKey: OnKey(event.id, source, reply); return;
    case InputKind::kToolbarButton: OnToolbarButton(source); return;
    case InputKind::kControlFocus: {
      // The viewer knows its page box by the box's own interface.
      runtime::HostEdit* box = chrome_.PageNumberEdit();
      if (box != nullptr && dynamic_cast<runtime::HostEdit*>(source) == box) OnControlFocus(box);
      return;
    }
    case InputKind::kTypedPage: GoToTypedPage(source); return;
    case InputKind::kBookmarkSelected: OnBookmarkSelected(); return;
    case InputKind::kScrollLine:
    case InputKind::kScrollPage:
      if (direction > ScrollDirection::kDown) return;
      OnScroll(source, direction, event.kind == InputKind::kScrollPage);
      return;
    // The thumb's position follows the view; dragging it moves nothing.
    case InputKind::kScrollHorizontalTo:
    case InputKind::kScrollVerticalTo: return;
    case InputKind::kPenDown:
    case InputKind::kPenDoubleTap:
      OnMouseDown(event.x, event.y, source, event.kind == InputKind::kPenDoubleTap);
      return;
    case InputKind::kPenMove: OnMouseMove(event.x, event.y, source); return;
    case InputKind::kPenUp: OnMouseUp(event.x, event.y, source); return;
    case InputKind::kCaptureLost: OnCaptureLost(); return;
    case InputKind::kMenuPopup: reply.menu = GetMenuForPopup(event.id); return;
    case InputKind::kZoomSet: SetZoomFactor(event.id); return;
    case InputKind::kSize: OnSize(event.x, event.y, source, reply); return;
    case InputKind::kPaint: Paint(source, reply); return;
    case InputKind::kDataArrived: TakeArrivedData(); return;
    default: return;
  }
}

void Viewer::OnKey(uint32_t key, const runtime::HostWindow* source, InputReply& reply) {
  reply.value = 1;
  switch (key) {
    case keys::kLeft: OnArrowKey(source, ScrollDirection::kLeft); return;
    case keys::kUp: OnArrowKey(source, ScrollDirection::kUp); return;
    case keys::kRight: OnArrowKey(source, ScrollDirection::kRight); return;
    case keys::kDown: OnArrowKey(source, ScrollDirection::kDown); return;
    case keys::kHome: OnHomeOrEnd(source, false); return;
    case keys::kEnd: OnHomeOrEnd(source, true); return;
    case keys::kPageUp: OnScroll(source, ScrollDirection::kUp, true); return;
    case keys::kPageDown: OnScroll(source, ScrollDirection::kDown, true); return;
    // Tab moves the focus to the next link on screen; Return follows it.
    case keys::kTab: OnLinkKey(source, false); return;
    case keys::kReturn: OnLinkKey(source, true); return;
    default: break;
  }
  // Any other key is a keypad character; the star key comes as either
  // code.
  char16_t character = static_cast<char16_t>(key);
  if (key == keys::kMultiply || key == keys::kF8) character = u'*';
  if (key == keys::kF9) character = u'#';
  reply.value = static_cast<uint32_t>(OnKeyCommand(character));
}

}  // namespace viewer
