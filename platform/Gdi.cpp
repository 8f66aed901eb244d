/*
 * Emulates GDI drawing on top of the platform's surfaces. Bitmaps, brushes, fonts and device
 * contexts are heap records whose addresses serve as handles, and each handle is checked against
 * one of two global sets before use, so an unknown or deleted handle fails the call instead of
 * being dereferenced. Every drawing call turns its context into a Target (surface, origin and clip
 * rectangles) with TargetOf, maps caller coordinates through Logical, and then draws once per clip
 * rectangle with the surface helpers. Window and frame contexts clip to what the window tree and
 * the system's bar leave visible; memory contexts draw into their selected bitmap. Fonts are
 * opened lazily by FontOf and cached on their object, and bitmap pixel bytes are tracked for a
 * peak.
 */
#include "platform/Gdi.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "platform/Device.h"
#include "platform/FontEngine.h"
#include "platform/TextLayout.h"
#include "platform/HandheldShell.h"
#include "platform/Heap.h"
#include "platform/Messages.h"
#include "platform/Screen.h"
#include "platform/Window.h"
#include "platform/WindowSystem.h"

namespace platform {
namespace {

// Bitmaps larger than this are refused rather than exhausting memory.
constexpr int kMaxBitmapSide = 16384;
// 256 MiB. The side limit alone still allows 16384 x 16384 at 32 bits (1 GiB), so the byte total
// is checked on its own as well.
constexpr uint64_t kMaxBitmapBytes = uint64_t{256} << 20;

enum class ObjectKind { kBitmap, kBrush, kFont };

// One record for every kind of object; only the fields of its kind are used. Stock objects are
// never freed: DeleteObject reports success and leaves them alone.
struct GdiObject {
  explicit GdiObject(ObjectKind objectKind) : kind(objectKind) {}
  ObjectKind kind;
  bool stock = false;
  // Bitmap.
  Surface surface;
  // Allocated with HeapAlloc by CreateDIBSection and freed by DeleteObject; null for the stock
  // default bitmap and for every other kind.
  void* memory = nullptr;
  uint64_t memoryBytes = 0;
  // DeleteObject refuses a bitmap while this is above zero. Only memory contexts change it, in
  // CreateCompatibleDC, SelectObject and DeleteDC (through Release).
  int selections = 0;  // device contexts holding it
  // Brush.
  COLORREF color = 0;
  bool hollow = false;
  // Font.
  LOGFONTW font{};
  // Opened by FontOf on first use and kept for the object's lifetime. Every context that selects
  // the object shares it.
  std::shared_ptr<SizedFont> sized;
};

// kScreen draws anywhere on the screen, kWindow into a window's client area, kFrame into its
// non-client border, and kMemory into the selected bitmap.
enum class DcKind { kScreen, kWindow, kFrame, kMemory };

// A null font or brush means the default (DefaultFont, or the white stock brush that SelectObject
// reports). The bitmap is set only for memory contexts.
struct DeviceContext {
  DcKind kind = DcKind::kScreen;
  HWND window = nullptr;
  bool painting = false;
  // Set only while painting, and intersected with the visible region in TargetOf.
  RECT paintClip{};  // client coordinates
  GdiObject* bitmap = nullptr;
  GdiObject* font = nullptr;
  GdiObject* brush = nullptr;
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF backColor = RGB(255, 255, 255);
  int backMode = OPAQUE;
  UINT textAlign = TA_TOP;
  // Added to the origin in TargetOf, so it shifts every coordinate the context receives.
  POINT viewport{};
};

// Allocated once and never destroyed, so the set stays valid even for calls made while other
// statics are being destroyed.
std::set<GdiObject*>& Objects() {
  static auto* objects = new std::set<GdiObject*>();
  return *objects;
}

std::set<DeviceContext*>& Contexts() {
  static auto* contexts = new std::set<DeviceContext*>();
  return *contexts;
}

// A handle counts only while its record is in the set. Any other value, including a deleted
// object, gives null without ever being dereferenced.
GdiObject* ObjectOf(const void* handle) {
  auto* object = static_cast<GdiObject*>(const_cast<void*>(handle));
  return Objects().count(object) != 0 ? object : nullptr;
}

DeviceContext* ContextOf(HDC handle) {
  auto* context = reinterpret_cast<DeviceContext*>(handle);
  return Contexts().count(context) != 0 ? context : nullptr;
}

// Moves the object to the heap and registers it, which makes the returned address a valid handle.
GdiObject* NewObject(GdiObject object) {
  auto* created = new GdiObject(std::move(object));
  Objects().insert(created);
  return created;
}

// Stock objects are created lazily in sixteen slots and live forever. An index without a case
// gives null and is tried again on each call. Index 3 is the dark grey brush. SYSTEM_FONT turns
// the record into a font, where a negative lfHeight asks for a character height of 13 pixels.
GdiObject* StockObject(int index) {
  static GdiObject* stock[16] = {};
  if (index < 0 || index >= 16) return nullptr;
  if (stock[index] == nullptr) {
    GdiObject object(ObjectKind::kBrush);
    object.stock = true;
    switch (index) {
      case WHITE_BRUSH: object.color = RGB(255, 255, 255); break;
      case LTGRAY_BRUSH: object.color = RGB(192, 192, 192); break;
      case GRAY_BRUSH: object.color = RGB(128, 128, 128); break;
      case 3: object.color = RGB(64, 64, 64); break;
      case BLACK_BRUSH: object.color = RGB(0, 0, 0); break;
      case NULL_BRUSH: object.hollow = true; break;
      case SYSTEM_FONT:
        object.kind = ObjectKind::kFont;
        object.font.lfWeight = FW_NORMAL;
        object.font.lfHeight = -13;
        std::memcpy(object.font.lfFaceName, u"Tahoma", sizeof(u"Tahoma"));
        break;
      default: return nullptr;
    }
    stock[index] = NewObject(std::move(object));
  }
  return stock[index];
}

// The font a context uses until one is selected. Its height is 12 scaled for the screen's dpi, and
// it is created on first call.
GdiObject* DefaultFont() {
  static GdiObject* font = [] {
    GdiObject object(ObjectKind::kFont);
    object.stock = true;
    object.font.lfWeight = FW_NORMAL;
    object.font.lfHeight = -ScaleForDpi(12);
    std::memcpy(object.font.lfFaceName, u"Tahoma", sizeof(u"Tahoma"));
    return NewObject(std::move(object));
  }();
  return font;
}

// The 1 x 1 bitmap a new memory context starts with.
GdiObject* DefaultBitmap() {
  // A static zeroed pixel with a 4-byte pitch. The object owns no memory, so DeleteObject would
  // have nothing to free even if it were not stock.
  static GdiObject* bitmap = [] {
    static uint8_t pixel[4] = {};
    GdiObject object(ObjectKind::kBitmap);
    object.stock = true;
    object.surface = Surface{pixel, 1, 1, 4, 32};
    return NewObject(std::move(object));
  }();
  return bitmap;
}

// Rectangle lists for clipping.
using Region = std::vector<RECT>;

// Splits each rectangle around the hole into at most four non-overlapping pieces: full-width bands
// above and below, then left and right pieces spanning only the overlap's rows. For example,
// {0,0,10,10} minus {3,3,6,6} gives {0,0,10,3}, {0,6,10,10}, {0,3,3,6} and {6,3,10,6}.
void Subtract(Region& region, const RECT& hole) {
  Region result;
  for (const RECT& rect : region) {
    RECT overlap;
    if (!IntersectRect(rect, hole, overlap)) {
      result.push_back(rect);
      continue;
    }
    if (rect.top < overlap.top) result.push_back(RECT{rect.left, rect.top, rect.right, overlap.top});
    if (overlap.bottom < rect.bottom) result.push_back(RECT{rect.left, overlap.bottom, rect.right, rect.bottom});
    if (rect.left < overlap.left) result.push_back(RECT{rect.left, overlap.top, overlap.left, overlap.bottom});
    if (overlap.right < rect.right) result.push_back(RECT{overlap.right, overlap.top, rect.right, overlap.bottom});
  }
  region.swap(result);
}

// Keeps only the overlaps, so the pieces stay disjoint when the input pieces are.
void Intersect(Region& region, const RECT& with) {
  Region result;
  for (const RECT& rect : region) {
    RECT overlap;
    if (IntersectRect(rect, with, overlap)) result.push_back(overlap);
  }
  region.swap(result);
}

// The system's bar, while it is shown, lies above every window but the
// topmost ones (the splash, the bar's own Done button): a full-screen
// window whose bar comes back is covered by it, as on the device.
bool UnderTaskBar(HWND root, RECT& bar) {
  // Only a shown bar covers anything, and it spans the profile's width at its height from the top
  // of the screen.
  if (!IsTaskBarShown()) return false;
  const WindowRecord* record = LookupWindow(root);
  if (record == nullptr || (record->exStyle & WS_EX_TOPMOST) != 0) return false;
  const DeviceProfile& profile = GetDeviceProfile();
  bar = RECT{0, 0, profile.width, profile.taskBarHeight};
  return true;
}

// The part of the screen a window's client area shows: inside its
// ancestors, not under its children, its siblings above it, other
// top-level windows above it or the system's bar.
Region VisibleRegion(HWND window, bool frame) {
  // A hidden window has nothing visible, and every drawing call then loops over zero clip
  // rectangles.
  if (!IsShownOnScreen(window)) return {};
  // A frame starts as the window rectangle minus its client rectangle, which leaves the border. A
  // client area starts as the client rectangle minus every shown child.
  Region region{frame ? WindowRectOnScreen(window) : ClientRectOnScreen(window)};
  if (frame) {
    Subtract(region, ClientRectOnScreen(window));
  } else if (const WindowRecord* record = LookupWindow(window); record != nullptr) {
    for (HWND child : record->children) {
      if (IsShownOnScreen(child)) Subtract(region, WindowRectOnScreen(child));
    }
  }
  // Walks from the window up to its top-level ancestor. At each level it removes the shown
  // siblings listed before the current window (the loop stops at the current one, so earlier
  // entries count as above it), then clips to the parent's client area.
  HWND current = window;
  while (const WindowRecord* record = LookupWindow(current)) {
    const std::vector<HWND>& siblings = record->parent != nullptr ? LookupWindow(record->parent)->children
                                                                  : TopLevelWindows();
    for (HWND sibling : siblings) {
      if (sibling == current) break;
      if (IsShownOnScreen(sibling)) Subtract(region, WindowRectOnScreen(sibling));
    }
    if (record->parent == nullptr) break;
    Intersect(region, ClientRectOnScreen(record->parent));
    current = record->parent;
  }
  // The loop leaves current at the top-level ancestor, and that window's topmost style decides
  // whether the bar covers it.
  if (RECT bar{}; UnderTaskBar(current, bar)) Subtract(region, bar);
  return region;
}

// Where a context draws: its surface, its origin in surface pixels and its
// clip rectangles (surface coordinates).
// Coordinates come from callers and may be anything.
int ClampedAdd(int64_t a, int64_t b) { return ClampToInt(a + b); }

struct Target {
  Surface surface;
  POINT origin{};
  Region clip;
};

// Memory and screen contexts clip to their whole surface. Window and frame contexts take their
// window's visible region, cut to the screen bounds. The viewport is added for every kind.
Target TargetOf(const DeviceContext& context) {
  Target target;
  switch (context.kind) {
    case DcKind::kMemory:
      target.surface = context.bitmap->surface;
      target.clip = {target.surface.Bounds()};
      break;
    case DcKind::kScreen:
      target.surface = ScreenSurface();
      target.clip = {target.surface.Bounds()};
      break;
    case DcKind::kFrame: {
      target.surface = ScreenSurface();
      const RECT outer = WindowRectOnScreen(context.window);
      target.origin = POINT{outer.left, outer.top};
      target.clip = VisibleRegion(context.window, true);
      Intersect(target.clip, target.surface.Bounds());
      break;
    }
    case DcKind::kWindow: {
      target.surface = ScreenSurface();
      const RECT client = ClientRectOnScreen(context.window);
      target.origin = POINT{client.left, client.top};
      target.clip = VisibleRegion(context.window, false);
      // The paint rectangle is kept in client coordinates, so it is shifted by the client's screen
      // position before clipping.
      if (context.painting) {
        RECT paint = context.paintClip;
        paint = RECT{paint.left + client.left, paint.top + client.top, paint.right + client.left,
                     paint.bottom + client.top};
        Intersect(target.clip, paint);
      }
      Intersect(target.clip, target.surface.Bounds());
      break;
    }
  }
  target.origin.x = ClampedAdd(target.origin.x, context.viewport.x);
  target.origin.y = ClampedAdd(target.origin.y, context.viewport.y);
  return target;
}

// Converts logical coordinates to surface coordinates. With an origin of (100,50), the rectangle
// {10,10,20,20} becomes {110,60,120,70}.
RECT Logical(const Target& target, int64_t left, int64_t top, int64_t right, int64_t bottom) {
  return RECT{ClampedAdd(left, target.origin.x), ClampedAdd(top, target.origin.y), ClampedAdd(right, target.origin.x),
              ClampedAdd(bottom, target.origin.y)};
}

// A system-colour brush is not an object: its handle value is the colour index plus 1, with the
// flag that GetSysColorBrush adds. Values from 1 to 32 are accepted with or without the flag; for
// example, flag|(COLOR_WINDOW+1) gives GetSysColor(COLOR_WINDOW). A hollow or unknown brush gives
// false, so FillRect draws nothing.
bool BrushColor(HBRUSH brush, COLORREF& color) {
  const auto value = reinterpret_cast<uintptr_t>(brush);
  // System-colour brushes are colour index + 1, optionally flagged.
  const uintptr_t index = value & ~kSystemColorFlag;
  if ((value == index || (value & kSystemColorFlag)) && index >= 1 && index <= 32) {
    color = GetSysColor(static_cast<int>(index - 1));
    return true;
  }
  const GdiObject* object = ObjectOf(brush);
  if (object == nullptr || object->kind != ObjectKind::kBrush || object->hollow) return false;
  color = object->color;
  return true;
}

// Open may give null, and every caller checks for it. The font is opened at the device profile's
// dpi.
SizedFont* FontOf(DeviceContext& context) {
  GdiObject* font = context.font != nullptr ? context.font : DefaultFont();
  if (font->sized == nullptr) font->sized = FontEngine::Get().Open(font->font, GetDeviceProfile().dpi);
  return font->sized.get();
}

// Only bitmaps keep a selection count, so fonts and brushes are simply dropped.
void Release(GdiObject*& slot) {
  if (slot != nullptr && slot->kind == ObjectKind::kBitmap) --slot->selections;
  slot = nullptr;
}

// Sets one drawing attribute of a context; gives the previous value.
template <typename Value>
Value SetField(HDC dc, Value DeviceContext::*field, Value value) {
  // An unknown context gives a value-initialised result (0) and changes nothing.
  DeviceContext* context = ContextOf(dc);
  if (context == nullptr) return Value{};
  return std::exchange(context->*field, value);
}

// Decodes one character of UTF-16 text.
char32_t NextCharacter(LPCWSTR text, UINT count, UINT& i) {
  // Joins a high and a low surrogate into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) +
  // 0x200 = 0x1F600. A lone surrogate comes back unchanged and moves one unit on.
  char32_t c = text[i++];
  if (c >= 0xD800 && c <= 0xDBFF && i < count && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
    c = 0x10000 + ((c - 0xD800) << 10) + (text[i++] - 0xDC00);
  }
  return c;
}

}  // namespace

// The pixels of the bitmaps alive, and the most they held at once.
uint64_t g_bitmapBytes = 0;
// Raised in CreateDIBSection only. DeleteObject lowers the live total but never the peak.
uint64_t g_bitmapBytesPeak = 0;

// ---- bitmaps ---------------------------------------------------------------------------

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT, void** bits, HANDLE, DWORD) {
  // Cleared first so that every failure below leaves the caller's pointer null.
  if (bits != nullptr) *bits = nullptr;
  if (info == nullptr || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const BITMAPINFOHEADER& header = info->bmiHeader;
  const int64_t width = header.biWidth;
  // A negative height means the rows are stored top-down.
  const int64_t height = header.biHeight < 0 ? -static_cast<int64_t>(header.biHeight) : header.biHeight;
  const int depth = header.biBitCount;
  // 24 and 32 bits need BI_RGB; 16 bits are accepted only as BI_BITFIELDS with exactly the 5-6-5
  // masks.
  bool supported = (depth == 24 || depth == 32) && header.biCompression == BI_RGB;
  if (depth == 16 && header.biCompression == BI_BITFIELDS) {
    DWORD masks[3];
    std::memcpy(masks, info->bmiColors, sizeof masks);
    supported = masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F;
  }
  if (!supported || width < 1 || height < 1 || width > kMaxBitmapSide || height > kMaxBitmapSide) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Each row is rounded up to whole 4-byte units: 3 pixels at 24 bits is (72 + 31) / 32 * 4 = 12
  // bytes, and 10 pixels at 16 bits is 20.
  const int64_t stride = (width * depth + 31) / 32 * 4;
  const auto bytes = static_cast<uint64_t>(stride * height);
  if (bytes > kMaxBitmapBytes) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  void* memory = HeapAlloc(GetProcessHeap(), 0, bytes);
  if (memory == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // New bitmaps start black, since HeapAlloc is called without asking for zeroed memory.
  std::memset(memory, 0, bytes);
  g_bitmapBytes += bytes;
  g_bitmapBytesPeak = std::max(g_bitmapBytesPeak, g_bitmapBytes);
  GdiObject object(ObjectKind::kBitmap);
  object.memory = memory;
  object.memoryBytes = bytes;
  auto* base = static_cast<uint8_t*>(memory);
  const bool topDown = header.biHeight < 0;
  // For a bottom-up bitmap the surface starts at the last stored row with a negative pitch, so
  // surface row 0 is always the top of the image.
  object.surface = Surface{topDown ? base : base + (height - 1) * stride, static_cast<int>(width),
                           static_cast<int>(height), topDown ? stride : -stride, depth};
  if (bits != nullptr) *bits = memory;
  return reinterpret_cast<HBITMAP>(NewObject(std::move(object)));
}

uint64_t BitmapBytesPeak() { return g_bitmapBytesPeak; }

// Matches the screen's depth with a top-down layout. Sizes below 1 fail inside CreateDIBSection,
// since the negated height must come out positive.
HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader = BITMAPINFOHEADER{40, width, -height, 1, static_cast<WORD>(ScreenSurface().bitsPerPixel),
                                    BI_RGB, 0, 0, 0, 0, 0};
  if (ScreenSurface().bitsPerPixel == 16) {
    info.bmiHeader.biCompression = BI_BITFIELDS;
    const DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
    std::memcpy(info.bmiColors, masks, sizeof masks);
  }
  return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
}

// ---- device contexts -----------------------------------------------------------------

HDC CreateCompatibleDC(HDC) {
  // The argument is ignored. A new memory context holds the 1 x 1 default bitmap, and that
  // selection is counted like any other.
  auto* context = new DeviceContext();
  context->kind = DcKind::kMemory;
  context->bitmap = DefaultBitmap();
  ++context->bitmap->selections;
  Contexts().insert(context);
  return reinterpret_cast<HDC>(context);
}

size_t LiveDeviceContexts() { return Contexts().size(); }

// Releasing the bitmap lowers its selection count so DeleteObject can later free it. Selected
// fonts and brushes are not owned by the context.
BOOL DeleteDC(HDC dc) {
  DeviceContext* context = ContextOf(dc);
  if (context == nullptr) return FALSE;
  Release(context->bitmap);
  Contexts().erase(context);
  delete context;
  return TRUE;
}

// A null window gives a screen context. A window that does not exist gives null.
HDC GetDC(HWND window) {
  if (window != nullptr && LookupWindow(window) == nullptr) return nullptr;
  auto* context = new DeviceContext();
  context->kind = window == nullptr ? DcKind::kScreen : DcKind::kWindow;
  context->window = window;
  Contexts().insert(context);
  return reinterpret_cast<HDC>(context);
}

// The window argument is not checked; the context is simply deleted.
int ReleaseDC(HWND, HDC dc) { return DeleteDC(dc); }

HDC GetWindowDC(HWND window) {
  if (LookupWindow(window) == nullptr) return nullptr;
  auto* context = new DeviceContext();
  context->kind = DcKind::kFrame;
  context->window = window;
  Contexts().insert(context);
  return reinterpret_cast<HDC>(context);
}

// Bitmaps go only into memory contexts. For brushes and fonts it reports the default when none was
// set, so the caller can select that back later. Selecting the default back then stores it
// explicitly.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ handle) {
  DeviceContext* context = ContextOf(dc);
  GdiObject* object = ObjectOf(handle);
  if (context == nullptr || object == nullptr) return nullptr;
  GdiObject* previous = nullptr;
  switch (object->kind) {
    case ObjectKind::kBitmap:
      if (context->kind != DcKind::kMemory) return nullptr;
      previous = context->bitmap;
      // The old bitmap's count drops, the default bitmap's included, before the new one is
      // counted.
      --context->bitmap->selections;
      context->bitmap = object;
      ++object->selections;
      break;
    case ObjectKind::kBrush:
      previous = context->brush != nullptr ? context->brush : StockObject(WHITE_BRUSH);
      context->brush = object;
      break;
    case ObjectKind::kFont:
      previous = context->font != nullptr ? context->font : DefaultFont();
      context->font = object;
      break;
  }
  return reinterpret_cast<HGDIOBJ>(previous);
}

// Stock objects report success and stay. Contexts still using a deleted font or brush go back to
// the default, so they never hold a dangling pointer.
BOOL DeleteObject(HGDIOBJ handle) {
  GdiObject* object = ObjectOf(handle);
  if (object == nullptr) return FALSE;
  if (object->stock) return TRUE;
  // A bitmap still selected into a context stays, as on the device.
  if (object->kind == ObjectKind::kBitmap && object->selections > 0) return FALSE;
  for (DeviceContext* context : Contexts()) {
    if (context->font == object) context->font = nullptr;
    if (context->brush == object) context->brush = nullptr;
  }
  Objects().erase(object);
  if (object->memory != nullptr) {
    g_bitmapBytes -= object->memoryBytes;
    HeapFree(GetProcessHeap(), 0, object->memory);
  }
  delete object;
  return TRUE;
}

// A null buffer asks for the size needed. Brushes give 0. bmWidthBytes is the pitch without its
// sign, and bmBits points to the start of the allocation.
int GetObjectW(HGDIOBJ handle, int size, void* buffer) {
  const GdiObject* object = ObjectOf(handle);
  if (object == nullptr) return 0;
  if (object->kind == ObjectKind::kFont) {
    if (buffer == nullptr) return sizeof(LOGFONTW);
    if (size < static_cast<int>(sizeof(LOGFONTW))) return 0;
    std::memcpy(buffer, &object->font, sizeof(LOGFONTW));
    return sizeof(LOGFONTW);
  }
  if (object->kind == ObjectKind::kBitmap) {
    if (buffer == nullptr) return sizeof(BITMAP);
    if (size < static_cast<int>(sizeof(BITMAP))) return 0;
    const Surface& surface = object->surface;
    BITMAP bitmap{0, surface.width, surface.height, static_cast<LONG>(std::abs(surface.pitch)), 1,
                  static_cast<WORD>(surface.bitsPerPixel), object->memory};
    std::memcpy(buffer, &bitmap, sizeof bitmap);
    return sizeof(BITMAP);
  }
  return 0;
}

// The context is ignored: every context reports the screen's figures, with one plane and the same
// dpi on both axes.
int GetDeviceCaps(HDC, int index) {
  const DeviceProfile& profile = GetDeviceProfile();
  switch (index) {
    case HORZRES: return profile.width;
    case VERTRES: return profile.height;
    case BITSPIXEL: return ScreenSurface().bitsPerPixel;
    case PLANES: return 1;
    case LOGPIXELSX:
    case LOGPIXELSY: return profile.dpi;
    default: return 0;
  }
}

// The update rectangle and the erase request are read before the window is validated. The new
// context clips to that rectangle, so anything drawn during WM_ERASEBKGND stays inside it.
HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
  WindowRecord* record = LookupWindow(window);
  if (record == nullptr || paint == nullptr) return nullptr;
  *paint = PAINTSTRUCT{};
  RECT update{};
  GetUpdateRect(window, &update, FALSE);
  const bool erase = record->erasePending;
  ValidateRect(window, nullptr);
  auto* context = new DeviceContext();
  context->kind = DcKind::kWindow;
  context->window = window;
  context->painting = true;
  context->paintClip = update;
  Contexts().insert(context);
  const HDC dc = reinterpret_cast<HDC>(context);
  paint->hdc = dc;
  paint->rcPaint = update;
  // fErase ends up true when the handler returns zero, meaning the background was left for the
  // painter to erase.
  if (erase) paint->fErase = SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0;
  return dc;
}

// EndPaint does nothing but delete the context that BeginPaint created.
BOOL EndPaint(HWND, const PAINTSTRUCT* paint) { return paint != nullptr && DeleteDC(paint->hdc); }

// Stored as given and applied later by TargetOf.
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous) {
  DeviceContext* context = ContextOf(dc);
  if (context == nullptr) return FALSE;
  if (previous != nullptr) *previous = context->viewport;
  context->viewport = POINT{x, y};
  return TRUE;
}

// ---- transfers -----------------------------------------------------------------------------

BOOL StretchBlt(HDC targetDc, int x, int y, int width, int height, HDC sourceDc, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, DWORD operation) {
  // Only SRCCOPY is carried out. Source coordinates are moved by the source's origin but not
  // clipped by its region. Each target clip rectangle is one call to StretchSurface, and the far
  // edges are summed in 64 bits before clamping.
  DeviceContext* targetContext = ContextOf(targetDc);
  DeviceContext* sourceContext = ContextOf(sourceDc);
  if (targetContext == nullptr || sourceContext == nullptr || operation != SRCCOPY) return FALSE;
  const Target target = TargetOf(*targetContext);
  const Target source = TargetOf(*sourceContext);
  const RECT targetRect = Logical(target, x, y, int64_t{x} + width, int64_t{y} + height);
  const RECT sourceRect =
      Logical(source, sourceX, sourceY, int64_t{sourceX} + sourceWidth, int64_t{sourceY} + sourceHeight);
  for (const RECT& clip : target.clip) StretchSurface(target.surface, targetRect, source.surface, sourceRect, clip);
  return TRUE;
}

// A copy at the same size on both sides.
BOOL BitBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD operation) {
  return StretchBlt(target, x, y, width, height, source, sourceX, sourceY, width, height, operation);
}

// The scroll area starts as the bounding box of the clip pieces and is cut to the scroll
// rectangle. The destination is limited further by the clip rectangle. Pixels are copied within
// the same surface from their place before the move, that is, the destination minus (dx, dy).
BOOL ScrollDC(HDC dc, int dx, int dy, const RECT* scroll, const RECT* clipRect, HRGN, RECT* update) {
  DeviceContext* context = ContextOf(dc);
  if (context == nullptr) return FALSE;
  const Target target = TargetOf(*context);
  if (target.clip.empty()) {
    if (update != nullptr) *update = RECT{};
    return TRUE;
  }
  RECT bounds = target.clip.front();
  for (const RECT& rect : target.clip) {
    bounds = RECT{std::min(bounds.left, rect.left), std::min(bounds.top, rect.top), std::max(bounds.right, rect.right),
                  std::max(bounds.bottom, rect.bottom)};
  }
  RECT area = bounds;
  // The output doubles as an input here, and this depends on IntersectRect reading its inputs
  // before writing its result.
  if (scroll != nullptr) IntersectRect(area, Logical(target, scroll->left, scroll->top, scroll->right, scroll->bottom), area);
  RECT limit = area;
  if (clipRect != nullptr) {
    IntersectRect(limit, Logical(target, clipRect->left, clipRect->top, clipRect->right, clipRect->bottom), limit);
  }
  RECT moved{ClampedAdd(area.left, dx), ClampedAdd(area.top, dy), ClampedAdd(area.right, dx),
             ClampedAdd(area.bottom, dy)};
  RECT destination;
  if (IntersectRect(moved, limit, destination)) {
    CopySurface(target.surface, destination, target.surface, ClampedAdd(destination.left, -int64_t{dx}),
                ClampedAdd(destination.top, -int64_t{dy}));
  }
  if (update != nullptr) {
    // The uncovered band, in logical coordinates.
    RECT band = limit;
    if (dx > 0) band.right = std::min(limit.right, ClampedAdd(limit.left, dx));
    if (dx < 0) band.left = std::max(limit.left, ClampedAdd(limit.right, dx));
    if (dy > 0) band.bottom = std::min(limit.bottom, ClampedAdd(limit.top, dy));
    if (dy < 0) band.top = std::max(limit.top, ClampedAdd(limit.bottom, dy));
    if (dx == 0 && dy == 0) band = RECT{};
    // The band is computed in surface coordinates, so the origin (viewport included) is subtracted
    // to hand it back in the caller's coordinates.
    const int64_t ox = target.origin.x, oy = target.origin.y;
    *update = RECT{ClampedAdd(band.left, -ox), ClampedAdd(band.top, -oy), ClampedAdd(band.right, -ox),
                   ClampedAdd(band.bottom, -oy)};
  }
  return TRUE;
}

// bits holds only lines rows starting at scan line startScan, counted from the bottom when the
// bitmap is bottom-up. The count of lines is cut to what the bitmap has. The return value is the
// requested height, however much of it was drawn.
int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int sourceX, int sourceY, UINT startScan,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT) {
  DeviceContext* context = ContextOf(dc);
  if (context == nullptr || bits == nullptr || info == nullptr) return 0;
  const BITMAPINFOHEADER& header = info->bmiHeader;
  const int depth = header.biBitCount;
  if ((depth != 16 && depth != 24 && depth != 32) || header.biWidth < 1 || header.biWidth > kMaxBitmapSide ||
      header.biHeight == 0 || std::abs(static_cast<int64_t>(header.biHeight)) > kMaxBitmapSide ||
      width > static_cast<DWORD>(kMaxBitmapSide) || height > static_cast<DWORD>(kMaxBitmapSide)) {
    return 0;
  }
  const int totalHeight = std::abs(header.biHeight);
  const bool topDown = header.biHeight < 0;
  // The row size is rounded up to 4 bytes, as in CreateDIBSection. A 16-bit source is read without
  // its colour masks.
  const ptrdiff_t stride = (static_cast<ptrdiff_t>(header.biWidth) * depth + 31) / 32 * 4;
  lines = std::min<UINT>(lines, static_cast<UINT>(totalHeight));
  if (startScan >= static_cast<UINT>(totalHeight) || lines == 0) return 0;
  lines = std::min<UINT>(lines, static_cast<UINT>(totalHeight) - startScan);
  auto* base = static_cast<uint8_t*>(const_cast<void*>(bits));
  // The rows given, as a surface whose row 0 is the topmost of them.
  Surface source{topDown ? base : base + static_cast<ptrdiff_t>(lines - 1) * stride, static_cast<int>(header.biWidth),
                 static_cast<int>(lines), topDown ? stride : -stride, depth};
  // Source rows counted from the top of the whole bitmap.
  int sourceTop = topDown ? sourceY : totalHeight - sourceY - static_cast<int>(height);
  const int firstGiven = topDown ? static_cast<int>(startScan) : totalHeight - static_cast<int>(startScan + lines);
  sourceTop -= firstGiven;
  const Target target = TargetOf(*context);
  const RECT rect = Logical(target, x, y, x + static_cast<int>(width), y + static_cast<int>(height));
  for (const RECT& clip : target.clip) {
    RECT part;
    if (!IntersectRect(rect, clip, part)) continue;
    CopySurface(target.surface, part, source, sourceX + part.left - rect.left, sourceTop + part.top - rect.top);
  }
  return static_cast<int>(height);
}

// ---- brushes and rectangles ------------------------------------------------------------------

HBRUSH CreateSolidBrush(COLORREF color) {
  // The top byte of the colour is dropped, so only red, green and blue are kept.
  GdiObject object(ObjectKind::kBrush);
  object.color = color & 0xFFFFFF;
  return reinterpret_cast<HBRUSH>(NewObject(std::move(object)));
}

// The index is not checked here; BrushColor rejects values outside 1 to 32 when the brush is used.
HBRUSH GetSysColorBrush(int index) {
  return reinterpret_cast<HBRUSH>(kSystemColorFlag | static_cast<uintptr_t>(index + 1));
}

// Indexes without a case fall back to the same light grey.
COLORREF GetSysColor(int index) {
  // One calm palette for every control: white fields, light grey faces,
  // a blue selection.
  switch (index) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT:
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT: return RGB(0, 82, 164);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(222, 222, 222);
    case COLOR_BTNSHADOW: return RGB(128, 128, 128);
    case COLOR_GRAYTEXT: return RGB(128, 128, 128);
    case COLOR_SCROLLBAR: return RGB(200, 200, 200);
    case COLOR_BACKGROUND: return RGB(58, 110, 165);
    default: return RGB(192, 192, 192);
  }
}

// Returns 0 for an unknown context, a null rectangle, or a hollow or unknown brush. The colour is
// converted once and drawn into every clip piece.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  DeviceContext* context = ContextOf(dc);
  COLORREF color = 0;
  if (context == nullptr || rect == nullptr || !BrushColor(brush, color)) return 0;
  const Target target = TargetOf(*context);
  const RECT area = Logical(target, rect->left, rect->top, rect->right, rect->bottom);
  for (const RECT& clip : target.clip) {
    RECT part;
    if (IntersectRect(area, clip, part)) FillSurface(target.surface, part, ColorOf(color));
  }
  return 1;
}

// Four one-pixel strips just inside the rectangle, each drawn through FillRect; the corners are
// painted twice. For {0,0,10,5} they are {0,0,10,1}, {0,4,10,5}, {0,0,1,5} and {9,0,10,5}.
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (rect == nullptr) return 0;
  const RECT sides[4] = {{rect->left, rect->top, rect->right, ClampedAdd(rect->top, 1)},
                         {rect->left, ClampedAdd(rect->bottom, -1), rect->right, rect->bottom},
                         {rect->left, rect->top, ClampedAdd(rect->left, 1), rect->bottom},
                         {ClampedAdd(rect->right, -1), rect->top, rect->right, rect->bottom}};
  for (const RECT& side : sides) FillRect(dc, &side, brush);
  return 1;
}

BOOL DrawLine(HDC dc, int x1, int y1, int x2, int y2, COLORREF color) {
  DeviceContext* context = ContextOf(dc);
  if (context == nullptr) return FALSE;
  const Target target = TargetOf(*context);
  const Rgb rgb = ColorOf(color);
  // Only the part of the line over the surface is walked, so a line between
  // far-away points costs no more than one across the surface.
  double ax = static_cast<double>(x1) + target.origin.x, ay = static_cast<double>(y1) + target.origin.y;
  double bx = static_cast<double>(x2) + target.origin.x, by = static_cast<double>(y2) + target.origin.y;
  double from = 0.0, to = 1.0;
  // Liang-Barsky clipping: each pair bounds the line parameter t so that x stays within [-1,
  // width] and y within [-1, height]. A pair with p = 0 is parallel to that edge, and q < 0 puts
  // the whole line outside it.
  const double limits[4][2] = {{-(bx - ax), ax + 1.0},
                               {bx - ax, target.surface.width - ax},
                               {-(by - ay), ay + 1.0},
                               {by - ay, target.surface.height - ay}};
  for (const auto& [p, q] : limits) {
    if (p == 0.0) {
      if (q < 0.0) return TRUE;
      continue;
    }
    const double t = q / p;
    if (p < 0.0) from = std::max(from, t);
    if (p > 0.0) to = std::min(to, t);
  }
  if (from > to) return TRUE;
  // The clipped ends are rounded to pixels, then stepped along the longer axis with integer
  // division, both ends included. From (0,0) to (3,1) this gives y = 0, 0, 0, 1.
  const auto startX = static_cast<int64_t>(std::lround(ax + (bx - ax) * from));
  const auto startY = static_cast<int64_t>(std::lround(ay + (by - ay) * from));
  const auto endX = static_cast<int64_t>(std::lround(ax + (bx - ax) * to));
  const auto endY = static_cast<int64_t>(std::lround(ay + (by - ay) * to));
  const int64_t steps = std::max(std::abs(endX - startX), std::abs(endY - startY));
  for (int64_t i = 0; i <= steps; ++i) {
    const auto x = static_cast<int>(startX + (steps == 0 ? 0 : (endX - startX) * i / steps));
    const auto y = static_cast<int>(startY + (steps == 0 ? 0 : (endY - startY) * i / steps));
    // Each pixel is written once, in the first clip piece that contains it.
    for (const RECT& clip : target.clip) {
      if (x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom) {
        WritePixel(target.surface, x, y, rgb);
        break;
      }
    }
  }
  return TRUE;
}

// ---- fonts and text ---------------------------------------------------------------------------

HFONT CreateFontIndirectW(const LOGFONTW* font) {
  // The face name is cut to its last slot so it is always terminated, whatever the caller passed.
  if (font == nullptr) return nullptr;
  GdiObject object(ObjectKind::kFont);
  object.font = *font;
  object.font.lfFaceName[LF_FACESIZE - 1] = 0;
  return reinterpret_cast<HFONT>(NewObject(std::move(object)));
}

namespace {

// Whether `font` itself (not a fallback) has a character typical of the
// character set: a kana, a hangul syllable or a common ideograph.
bool FontCoversCharSet(const SizedFont& font, BYTE charset) {
  // Non-CJK character sets always count as covered.
  switch (charset) {
    case SHIFTJIS_CHARSET: return font.HasGlyph(U'\u3042');
    case HANGUL_CHARSET: return font.HasGlyph(U'\uAC00');
    case GB2312_CHARSET:
    case CHINESEBIG5_CHARSET: return font.HasGlyph(U'\u4E2D');
    default: return true;
  }
}

}  // namespace

// tmInternalLeading is the cell height minus the em size, at least 0: ascent 12, descent 3 and em
// 13 give 2.
BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics) {
  DeviceContext* context = ContextOf(dc);
  if (context == nullptr || metrics == nullptr) return FALSE;
  SizedFont* font = FontOf(*context);
  if (font == nullptr) return FALSE;
  *metrics = TEXTMETRICW{};
  metrics->tmAscent = font->ascent();
  metrics->tmDescent = font->descent();
  metrics->tmHeight = font->ascent() + font->descent();
  metrics->tmInternalLeading = std::max(0, metrics->tmHeight - font->emSize());
  metrics->tmAveCharWidth = font->averageWidth();
  metrics->tmMaxCharWidth = font->maxWidth();
  metrics->tmWeight = font->bold() ? FW_BOLD : FW_NORMAL;
  metrics->tmDigitizedAspectX = metrics->tmDigitizedAspectY = GetDeviceProfile().dpi;
  metrics->tmFirstChar = 0x20;
  metrics->tmLastChar = 0xFFFC;
  metrics->tmDefaultChar = u'?';
  metrics->tmBreakChar = u' ';
  const GdiObject* object = context->font != nullptr ? context->font : DefaultFont();
  metrics->tmPitchAndFamily = object->font.lfPitchAndFamily;
  // A CJK character set is reported only when the matched font has its
  // characters: callers ask this to learn whether the device can draw a
  // collection at all.
  metrics->tmCharSet = FontCoversCharSet(*font, object->font.lfCharSet) ? object->font.lfCharSet : ANSI_CHARSET;
  metrics->tmItalic = object->font.lfItalic;
  return TRUE;
}

// Text that needs shaping is measured by its laid-out width; other text is the sum of its glyph
// advances. The height is always ascent plus descent, even for empty text.
BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size) {
  DeviceContext* context = ContextOf(dc);
  if (context == nullptr || size == nullptr || count < 0 || (text == nullptr && count > 0)) return FALSE;
  SizedFont* font = FontOf(*context);
  if (font == nullptr) return FALSE;
  int width = 0;
  const std::u16string_view line(text, static_cast<size_t>(count));
  if (NeedsShaping(line)) {
    width = LayoutText(*font, line).width;
  } else {
    for (UINT i = 0; i < static_cast<UINT>(count);) width += font->Glyph(NextCharacter(text, static_cast<UINT>(count), i)).advance;
  }
  *size = SIZE{width, font->ascent() + font->descent()};
  return TRUE;
}

// widths must hold last - first + 1 entries. C is the advance less the left bearing and the ink
// width: an advance of 8, left 1 and width 6 give C = 1.
BOOL GetCharABCWidths(HDC dc, UINT first, UINT last, ABC* widths) {
  DeviceContext* context = ContextOf(dc);
  if (context == nullptr || widths == nullptr || last < first || last > 0x10FFFF) return FALSE;
  SizedFont* font = FontOf(*context);
  if (font == nullptr) return FALSE;
  for (UINT c = first; c <= last; ++c) {
    const GlyphImage& glyph = font->Glyph(c);
    widths[c - first] = ABC{glyph.left, static_cast<UINT>(glyph.width), glyph.advance - glyph.left - glyph.width};
  }
  return TRUE;
}

// With ETO_OPAQUE the rectangle is filled in the background colour over the context's clip, even
// with no text and before ETO_CLIPPED narrows the clip. With TA_BASELINE, y is the baseline;
// otherwise y is the top and the baseline lies ascent below it.
BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const int* widths) {
  DeviceContext* context = ContextOf(dc);
  if (context == nullptr || (text == nullptr && count > 0)) return FALSE;
  const Target target = TargetOf(*context);
  Region clip = target.clip;
  if (rect != nullptr) {
    const RECT area = Logical(target, rect->left, rect->top, rect->right, rect->bottom);
    if (options & ETO_OPAQUE) {
      for (const RECT& part : clip) {
        RECT fill;
        if (IntersectRect(area, part, fill)) FillSurface(target.surface, fill, ColorOf(context->backColor));
      }
    }
    if (options & ETO_CLIPPED) Intersect(clip, area);
  }
  SizedFont* font = FontOf(*context);
  if (font == nullptr || count == 0) return TRUE;
  const int baseline = ClampedAdd(ClampedAdd(y, target.origin.y),
                                  (context->textAlign & TA_BASELINE) == TA_BASELINE ? 0 : font->ascent());
  int pen = ClampedAdd(x, target.origin.x);
  // In opaque mode, without an ETO_OPAQUE fill, the cell behind the text (its measured width, from
  // ascent above the baseline to descent below it) is filled first.
  if (context->backMode == OPAQUE && !(options & ETO_OPAQUE)) {
    SIZE extent{};
    GetTextExtentPoint32W(dc, text, static_cast<int>(count), &extent);
    const RECT cell{pen, ClampedAdd(baseline, -font->ascent()), ClampedAdd(pen, extent.cx),
                    ClampedAdd(baseline, font->descent())};
    for (const RECT& part : clip) {
      RECT fill;
      if (IntersectRect(cell, part, fill)) FillSurface(target.surface, fill, ColorOf(context->backColor));
    }
  }
  const Rgb color = ColorOf(context->textColor);
  const GdiObject* fontObject = context->font != nullptr ? context->font : DefaultFont();
  // An escapement of 2700 selects vertical drawing; any other escapement draws horizontally.
  if (fontObject->font.lfEscapement == 2700) {
    // Text running down the page ("@" faces of vertical writing): each
    // glyph turned a quarter clockwise, the cell to the left of the
    // reference point, its top towards it.
    const int top = ClampedAdd(x, target.origin.x);
    int down = ClampedAdd(y, target.origin.y);
    std::vector<uint8_t> turned;
    for (UINT i = 0; i < count;) {
      const UINT start = i;
      const GlyphImage& glyph = font->Glyph(NextCharacter(text, count, i));
      if (glyph.width > 0 && glyph.height > 0) {
        const int w = glyph.width, h = glyph.height;
        // turned holds w rows of h columns. Source (row, column) goes to (column, h - 1 - row), a
        // clockwise quarter turn: with w 2 and h 3, row 0 column 1 lands at row 1 column 2.
        turned.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
        for (int row = 0; row < h; ++row) {
          for (int column = 0; column < w; ++column) {
            turned[static_cast<size_t>(column) * static_cast<size_t>(h) + static_cast<size_t>(h - 1 - row)] =
                glyph.coverage[static_cast<size_t>(row) * static_cast<size_t>(w) + static_cast<size_t>(column)];
          }
        }
        // The turned glyph's right edge sits (ascent - glyph.top) to the left of the reference x,
        // and its left bearing now runs downwards.
        const int left = ClampedAdd(ClampedAdd(top, -(font->ascent() - glyph.top)), -h);
        for (const RECT& part : clip) {
          BlendMask(target.surface, left, ClampedAdd(down, glyph.left), turned.data(), h, w, h, color, part);
        }
      }
      // widths is indexed by the position of each character's first UTF-16 unit, so a surrogate
      // pair uses the entry of its high half.
      down = ClampedAdd(down, widths != nullptr ? widths[start] : glyph.advance);
    }
    return TRUE;
  }
  // With no widths the line is laid out as a whole, so shaping and ordering apply. Each glyph is
  // placed at the pen plus its laid-out offset.
  if (widths == nullptr) {
    // Shaped and ordered for display (plain text comes out one glyph per
    // character).
    const LaidOutLine line = LayoutText(*font, std::u16string_view(text, count));
    for (const LaidOutGlyph& placed : line.glyphs) {
      const GlyphImage& glyph = *placed.image;
      if (glyph.width <= 0 || glyph.height <= 0) continue;
      for (const RECT& part : clip) {
        BlendMask(target.surface, ClampedAdd(pen, placed.x + glyph.left), ClampedAdd(baseline, -glyph.top - placed.y),
                  glyph.coverage.data(), glyph.width, glyph.height, glyph.width, color, part);
      }
    }
    return TRUE;
  }
  // With caller widths each character is drawn unshaped, and the pen moves by the caller's width
  // for it.
  for (UINT i = 0; i < count;) {
    const UINT start = i;
    const GlyphImage& glyph = font->Glyph(NextCharacter(text, count, i));
    if (glyph.width > 0 && glyph.height > 0) {
      for (const RECT& part : clip) {
        BlendMask(target.surface, ClampedAdd(pen, glyph.left), ClampedAdd(baseline, -glyph.top),
                  glyph.coverage.data(), glyph.width, glyph.height, glyph.width, color, part);
      }
    }
    pen = ClampedAdd(pen, widths != nullptr ? widths[start] : glyph.advance);
  }
  return TRUE;
}

// These setters return the previous value, or 0 for an unknown context.
COLORREF SetTextColor(HDC dc, COLORREF color) { return SetField(dc, &DeviceContext::textColor, color); }

COLORREF SetBkColor(HDC dc, COLORREF color) { return SetField(dc, &DeviceContext::backColor, color); }

int SetBkMode(HDC dc, int mode) { return SetField(dc, &DeviceContext::backMode, mode); }

// A negative count means the text ends at its terminator. The text is split into lines, then
// either measured (DT_CALCRECT) or drawn one line per line height from the top of the rectangle,
// each clipped to it.
int DrawTextW(HDC dc, LPCWSTR text, int count, RECT* rect, UINT format) {
  DeviceContext* context = ContextOf(dc);
  if (context == nullptr || rect == nullptr || text == nullptr) return 0;
  const std::u16string_view all(text, count < 0 ? std::char_traits<char16_t>::length(text) : static_cast<size_t>(count));
  SizedFont* font = FontOf(*context);
  if (font == nullptr) return 0;
  const int lineHeight = font->ascent() + font->descent();
  const int available = rect->right - rect->left;
  const auto measure = [&](std::u16string_view piece) {
    SIZE size{};
    GetTextExtentPoint32W(dc, piece.data(), static_cast<int>(piece.size()), &size);
    return static_cast<int>(size.cx);
  };
  // Break into lines: at line feeds, and at blanks when words must wrap.
  std::vector<std::u16string_view> lines;
  size_t start = 0;
  // The loop runs once even for empty text, so empty text still yields one empty line and one line
  // of height.
  while (start <= all.size()) {
    size_t end = (format & DT_SINGLELINE) ? all.size() : all.find(u'\n', start);
    if (end == std::u16string_view::npos) end = all.size();
    std::u16string_view line = all.substr(start, end - start);
    // A carriage return before a line feed is dropped.
    if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
    while ((format & DT_WORDBREAK) && !line.empty() && measure(line) > available) {
      size_t cut = line.size();
      // Moves the cut back blank by blank until the prefix fits: with "aa bb cc" where "aa bb"
      // fits, the cut is 5 and "cc" goes on the next line. A blank at index 0 is never used as a
      // cut.
      while (cut > 0 && measure(line.substr(0, cut)) > available) {
        const size_t blank = line.rfind(u' ', cut - 1);
        if (blank == std::u16string_view::npos || blank == 0) break;
        cut = blank;
      }
      // No usable blank was found, or even the shortest prefix is too wide. The word is then cut
      // at the longest prefix that fits, always at least one character so the loop moves on.
      if (cut == line.size() || measure(line.substr(0, cut)) > available) {
        // One word wider than the rectangle: break it where it must.
        cut = 1;
        while (cut < line.size() && measure(line.substr(0, cut + 1)) <= available) ++cut;
      }
      lines.push_back(line.substr(0, cut));
      line.remove_prefix(cut);
      while (!line.empty() && line.front() == u' ') line.remove_prefix(1);
    }
    lines.push_back(line);
    if (end == all.size()) break;
    start = end + 1;
  }
  const int totalHeight = lineHeight * static_cast<int>(lines.size());
  // DT_CALCRECT only measures: it sets the right and bottom edges from the widest line and the
  // total height, and draws nothing.
  if (format & DT_CALCRECT) {
    int widest = 0;
    for (auto line : lines) widest = std::max(widest, measure(line));
    rect->right = rect->left + widest;
    rect->bottom = rect->top + totalHeight;
    return totalHeight;
  }
  int top = rect->top;
  // Vertical placement applies only to single-line text; otherwise lines start at the top.
  if ((format & DT_SINGLELINE) && (format & DT_VCENTER)) top = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
  if ((format & DT_SINGLELINE) && (format & DT_BOTTOM)) top = rect->bottom - lineHeight;
  // The background is made transparent while lines are drawn, and the caller's mode is restored
  // afterwards.
  const int savedMode = SetBkMode(dc, TRANSPARENT);
  for (auto line : lines) {
    const int width = measure(line);
    int left = rect->left;
    if (format & DT_CENTER) left = rect->left + (available - width) / 2;
    if (format & DT_RIGHT) left = rect->right - width;
    // Each line is clipped to the rectangle, so text that overflows is cut off.
    ExtTextOutW(dc, left, top, ETO_CLIPPED, rect, line.data(), static_cast<UINT>(line.size()), nullptr);
    top += lineHeight;
  }
  SetBkMode(dc, savedMode);
  return totalHeight;
}

}  // namespace platform

namespace platform {

// Fills the part of area that no shown top-level window covers with the desktop colour. A window
// lying under the shown bar does not hide the bar, so the bar's band is painted there too,
// followed by the active window's title in bold white.
void PaintDesktop(const RECT& area) {
  const Surface& screen = ScreenSurface();
  Region region{area};
  Intersect(region, screen.Bounds());
  for (HWND top : TopLevelWindows()) {
    if (!IsShownOnScreen(top)) continue;
    Region covered{WindowRectOnScreen(top)};
    if (RECT bar{}; UnderTaskBar(top, bar)) Subtract(covered, bar);
    for (const RECT& rect : covered) Subtract(region, rect);
  }
  if (region.empty()) return;
  const DeviceProfile& profile = GetDeviceProfile();
  const RECT bar{0, 0, profile.width, profile.taskBarHeight};
  for (const RECT& rect : region) {
    FillSurface(screen, rect, ColorOf(GetSysColor(COLOR_BACKGROUND)));
    RECT top;
    if (IsTaskBarShown() && IntersectRect(rect, bar, top)) FillSurface(screen, top, Rgb{16, 32, 64});
  }
  // The system's bar shows the title of the active window.
  const HWND active = GetActiveWindow();
  const WindowRecord* record = LookupWindow(active);
  if (!IsTaskBarShown() || record == nullptr || record->text.empty()) return;
  LOGFONTW logical{};
  // The title font is half the bar's height, at least 8, opened at 96 dpi: a bar 26 pixels tall
  // gets a 13-pixel font.
  logical.lfHeight = -std::max(8, profile.taskBarHeight / 2);
  logical.lfWeight = FW_BOLD;
  std::memcpy(logical.lfFaceName, u"Tahoma", sizeof(u"Tahoma"));
  const std::shared_ptr<SizedFont> font = FontEngine::Get().Open(logical, 96);
  if (font == nullptr) return;
  const int pen = profile.taskBarHeight / 3;
  // Centres the glyphs' ascent and descent vertically in the bar.
  const int baseline = (profile.taskBarHeight + font->ascent() - font->descent()) / 2;
  const LaidOutLine line = LayoutText(*font, record->text);
  for (const LaidOutGlyph& placed : line.glyphs) {
    const GlyphImage& glyph = *placed.image;
    // Glyphs are clipped to the uncovered parts of the bar, so a window drawn over the bar keeps
    // its pixels.
    for (const RECT& rect : region) {
      RECT clip;
      if (!IntersectRect(rect, bar, clip)) continue;
      BlendMask(screen, pen + placed.x + glyph.left, baseline - glyph.top - placed.y, glyph.coverage.data(),
                glyph.width, glyph.height, glyph.width, Rgb{255, 255, 255}, clip);
    }
  }
}

// A square 32 pixels on a side (scaled for dpi), centred on the screen: on a 240-pixel-wide
// screen, 32 gives a left edge of 104.
RECT WaitMarkRect() {
  const DeviceProfile& profile = GetDeviceProfile();
  const int size = ScaleForDpi(32);
  return RECT{(profile.width - size) / 2, (profile.height - size) / 2, (profile.width + size) / 2,
              (profile.height + size) / 2};
}

void DrawWaitMark() {
  // A ring of dots in the middle of the screen, over whatever is there.
  const Surface& screen = ScreenSurface();
  const RECT mark = WaitMarkRect();
  const int cx = (mark.left + mark.right) / 2, cy = (mark.top + mark.bottom) / 2;
  const int radius = (mark.right - mark.left) / 2 - ScaleForDpi(4);
  const int dot = std::max(2, ScaleForDpi(3));
  // Eight directions a tenth of the radius apart; 7 stands for 10 divided by the square root of
  // two, which keeps the diagonal dots roughly on the circle.
  static constexpr int kSteps[8][2] = {{0, -10}, {7, -7}, {10, 0}, {7, 7}, {0, 10}, {-7, 7}, {-10, 0}, {-7, -7}};
  for (int i = 0; i < 8; ++i) {
    const int x = cx + kSteps[i][0] * radius / 10, y = cy + kSteps[i][1] * radius / 10;
    // Shades run from 40 to 215, with blue 15 higher (at most 230), so they stay within a byte.
    const auto shade = static_cast<uint8_t>(40 + i * 25);
    FillSurface(screen, RECT{x - dot, y - dot, x + dot, y + dot}, Rgb{shade, shade, static_cast<uint8_t>(shade + 15)});
  }
}

}  // namespace platform
