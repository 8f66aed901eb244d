/*
 * Keeps one process-wide device profile that the Win32-style queries in this file answer from. The
 * profile is built on first use: it starts as a 480 x 640, 192 dpi Pocket PC, then environment
 * variables may set the UI language and the device. SelectDevice and SetDeviceProfile replace that
 * same profile later. ScaleForDpi, GetSystemMetrics and SystemParametersInfoW derive most lengths
 * from 96 dpi values by integer scaling. A device is named either from a fixed table or as
 * KIND:WxH@DPI, and choosing a device never changes the UI language.
 */
#include "platform/Device.h"

#include <cstdlib>
#include <cstring>

#include "platform/WideText.h"

namespace platform {
namespace {

// One row of the device table; ParseDevice matches `name` exactly, case included.
struct NamedProfile {
  const char* name;
  PlatformKind kind;
  int width;
  int height;
  int dpi;
};

constexpr NamedProfile kProfiles[] = {
    {"pocketpc-qvga", PlatformKind::kPocketPc, 240, 320, 96},
    {"pocketpc-vga", PlatformKind::kPocketPc, 480, 640, 192},
    {"pocketpc-square", PlatformKind::kPocketPc, 240, 240, 96},
    {"smartphone", PlatformKind::kSmartphone, 176, 220, 96},
    {"smartphone-qvga", PlatformKind::kSmartphone, 240, 320, 131},
};

// Screens larger than this are not handheld any more and would only make
// the framebuffer huge.
constexpr int kMaxScreenSide = 4096;

// Bar heights are scaled from 96 dpi with integer division. A 192 dpi Pocket PC gets 26*192/96 =
// 52 for both bars. A 131 dpi Smartphone gets 18*131/96 = 24 and 26*131/96 = 35. The language and
// pixel depth keep the struct defaults, so callers restore the language themselves.
DeviceProfile MakeProfile(PlatformKind kind, int width, int height, int dpi) {
  DeviceProfile profile;
  profile.kind = kind;
  profile.width = width;
  profile.height = height;
  profile.dpi = dpi;
  // The top bar is 26 pixels on a 96 dpi Pocket PC and 18 on a Smartphone;
  // both menu bars are 26 pixels at 96 dpi.
  const int bar = kind == PlatformKind::kPocketPc ? 26 : 18;
  profile.taskBarHeight = bar * dpi / 96;
  profile.menuBarHeight = 26 * dpi / 96;
  return profile;
}

DeviceProfile& Current();

// Reads at most six leading digits into `value` and consumes them, so "240x320@96" leaves
// "x320@96". It returns false and leaves `text` untouched when no digit leads.
bool ParseNumber(std::string_view& text, int& value) {
  value = 0;
  size_t i = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i < 6) value = value * 10 + (text[i++] - '0');
  if (i == 0) return false;
  text.remove_prefix(i);
  return true;
}

// Maps a lowercase locale prefix to the LANGID that LanguageFromLocale returns.
struct LocaleLanguage {
  const char* prefix;
  LANGID language;
};

// Most specific prefixes first.
constexpr LocaleLanguage kLocales[] = {
    {"zh_hk", 0xC04}, {"zh_tw", 0x404}, {"zh", 0x804},    {"pt_br", 0x416}, {"pt", 0x816},
    {"en_gb", 0x809}, {"en", 0x409},    {"ja", 0x411},    {"fr", 0x40C},    {"de", 0x407},
    {"es", 0xC0A},    {"it", 0x410},    {"sv", 0x41D},    {"da", 0x406},    {"nb", 0x414},
    {"no", 0x414},    {"fi", 0x40B},    {"tr", 0x41F},    {"hu", 0x40E},    {"nl", 0x413},
    {"cs", 0x405},    {"sk", 0x41B},    {"pl", 0x415},    {"el", 0x408},    {"ro", 0x418},
    {"ru", 0x419},    {"ar", 0x401},    {"ko", 0x412},
};

// Applies a named or KIND:WxH@DPI profile, keeping the UI language.
bool ParseDevice(std::string_view name, DeviceProfile& profile) {
  // Exact table names are tried before the KIND: form.
  for (const auto& named : kProfiles) {
    if (name == named.name) {
      const LANGID language = profile.uiLanguage;
      profile = MakeProfile(named.kind, named.width, named.height, named.dpi);
      profile.uiLanguage = language;
      return true;
    }
  }
  PlatformKind kind;
  if (name.starts_with("pocketpc:")) {
    kind = PlatformKind::kPocketPc;
    // 9 and 11 are the lengths of "pocketpc:" and "smartphone:".
    name.remove_prefix(9);
  } else if (name.starts_with("smartphone:")) {
    kind = PlatformKind::kSmartphone;
    name.remove_prefix(11);
  } else {
    return false;
  }
  int width = 0, height = 0, dpi = 0;
  // Each number must be followed by its separator, and nothing may follow the dpi. For example,
  // "smartphone:240x320@131" parses, but "smartphone:240x320" fails here.
  if (!ParseNumber(name, width) || name.empty() || name[0] != 'x') return false;
  name.remove_prefix(1);
  if (!ParseNumber(name, height) || name.empty() || name[0] != '@') return false;
  name.remove_prefix(1);
  if (!ParseNumber(name, dpi) || !name.empty()) return false;
  // Every check runs before `profile` is assigned, so a rejected name leaves the profile
  // unchanged.
  if (width < 64 || height < 64 || width > kMaxScreenSide || height > kMaxScreenSide || dpi < 48 || dpi > 960) {
    return false;
  }
  const LANGID language = profile.uiLanguage;
  profile = MakeProfile(kind, width, height, dpi);
  profile.uiLanguage = language;
  return true;
}

void ApplyEnvironment(DeviceProfile& profile);

DeviceProfile& Current() {
  // A function-local static is initialised once, so the environment is read only on the first call
  // to any function that uses the profile.
  static DeviceProfile profile = [] {
    DeviceProfile initial = MakeProfile(PlatformKind::kPocketPc, 480, 640, 192);
    ApplyEnvironment(initial);
    return initial;
  }();
  return profile;
}

}  // namespace

bool SelectDevice(std::string_view name) { return ParseDevice(name, Current()); }

namespace {

// If FOLVANE_UI_LANGUAGE is set, it must be entirely hexadecimal and within 1..0xFFFF; "40C" gives
// 0x40C. An invalid value keeps 0x409 and skips the locale variables.
void ApplyEnvironment(DeviceProfile& profile) {
  profile.uiLanguage = 0x409;
  if (const char* language = std::getenv("FOLVANE_UI_LANGUAGE"); language != nullptr && language[0] != 0) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(language, &end, 16);
    if (end != nullptr && *end == 0 && value > 0 && value <= 0xFFFF) profile.uiLanguage = static_cast<LANGID>(value);
  } else {
    // Only the first non-empty variable counts: the loop breaks even when its locale is unknown,
    // which leaves 0x409.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
      const char* locale = std::getenv(variable);
      if (locale == nullptr || locale[0] == 0) continue;
      if (const LANGID found = LanguageFromLocale(locale); found != 0) profile.uiLanguage = found;
      break;
    }
  }
  if (const char* device = std::getenv("FOLVANE_DEVICE"); device != nullptr && device[0] != 0) {
    // A device name that fails to parse is ignored, so the default device stays.
    ParseDevice(device, profile);
  }
}

}  // namespace

const DeviceProfile& GetDeviceProfile() { return Current(); }

// Replaces every field, language included, without the range checks ParseDevice applies.
void SetDeviceProfile(const DeviceProfile& profile) { Current() = profile; }

// Truncates: 13 at 131 dpi gives 1703/96 = 17.
int ScaleForDpi(int length96) { return length96 * Current().dpi / 96; }

BOOL SystemParametersInfoW(UINT action, UINT parameter, void* data, UINT) {
  const DeviceProfile& profile = Current();
  switch (action) {
    case SPI_GETPLATFORMTYPE: {
      const std::u16string_view name = profile.kind == PlatformKind::kPocketPc ? u"PocketPC" : u"Smartphone";
      // `parameter` is a byte count that must include the terminator: "PocketPC" needs (8 + 1) * 2
      // = 18 bytes.
      if (data == nullptr || parameter < (name.size() + 1) * sizeof(WCHAR)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
      }
      WideCopy(static_cast<WCHAR*>(data), parameter / sizeof(WCHAR), name);
      return TRUE;
    }
    case SPI_GETWORKAREA: {
      // A null RECT pointer falls through to ERROR_INVALID_PARAMETER, as does any other action.
      if (data == nullptr) break;
      // A Smartphone's soft-key bar is always there, so it is not part of
      // the work area; a Pocket PC's menu bar belongs to each window.
      const int bottom = profile.kind == PlatformKind::kSmartphone ? profile.height - profile.menuBarHeight
                                                                   : profile.height;
      *static_cast<RECT*>(data) = RECT{0, profile.taskBarHeight, profile.width, bottom};
      return TRUE;
    }
    default: break;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

int GetSystemMetrics(int index) {
  const DeviceProfile& profile = Current();
  // At 192 dpi, a caption is 52 - 2 = 50, a border is 2, an edge is 4 and a scroll bar is 26.
  // Unknown indices give 0.
  const int unit = profile.dpi >= 192 ? 2 : 1;  // lines and borders double on dense screens
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN: return profile.width;
    case SM_CYSCREEN: return profile.height;
    case SM_CYFULLSCREEN: return profile.height - profile.taskBarHeight;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return ScaleForDpi(13);
    case SM_CYCAPTION:
    case SM_CYMENU: return ScaleForDpi(26) - unit;
    case SM_CXBORDER:
    case SM_CYBORDER: return unit;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
    case SM_CXEDGE:
    case SM_CYEDGE: return 2 * unit;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return ScaleForDpi(32);
    case SM_CXSMICON:
    case SM_CYSMICON: return ScaleForDpi(16);
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return ScaleForDpi(8);
    default: return 0;
  }
}

LANGID GetUserDefaultUILanguage() { return Current().uiLanguage; }

// Lowercases ASCII letters, then returns the first table entry whose prefix starts the locale. The
// prefix must be followed by the end, '_', '.' or '@', unless the prefix itself holds '_'.
// "fr_FR.UTF-8" matches "fr" through '_', while "french" matches nothing. Table order makes
// "zh_hk" win over "zh".
LANGID LanguageFromLocale(std::string_view locale) {
  std::string folded(locale);
  for (auto& c : folded) c = static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
  for (const auto& entry : kLocales) {
    const std::string_view prefix = entry.prefix;
    if (folded.starts_with(prefix) &&
        (folded.size() == prefix.size() || folded[prefix.size()] == '_' || folded[prefix.size()] == '.' ||
         folded[prefix.size()] == '@' || prefix.find('_') != std::string_view::npos)) {
      return entry.language;
    }
  }
  return 0;
}

}  // namespace platform

