/*
 * Returns the built CMap of a predefined table, keyed by the table's address plus the destination
 * kind, and hands the cache a builder that makes the map and reports its Size() as the cost.
 * Identity names have no table, so one byte of a local two-byte array serves as their address.
 * Their map is the identity mapping, with the writing mode taken from the name.
 */
#include "content/CMapCache.h"

#include "content/CMapParser.h"
#include "fonts/PredefinedCMaps.h"

namespace content {
namespace {

// The identity maps have no table; this byte stands for them in the key.
constexpr uint8_t kIdentityKey[2] = {'H', 'V'};

}  // namespace

fonts::CMapRef CMapCache::Get(int selector, std::string_view name, fonts::CMapDestination kind) {
  runtime::LibraryContext* context = cache_.Cache().Context();
  const bool identity = fonts::IsIdentityCMapName(name);
  fonts::PredefinedCMap table;
  if (identity) {
    // A name ending in 'V' takes the second byte and any other name the first, so the two identity
    // names get different keys.
    table.data = &kIdentityKey[name.back() == 'V' ? 1 : 0];
  } else {
    table = fonts::LookupPredefinedCMap(selector, name);
    if (!table) return fonts::CMapRef();
  }
  const Key key{table.data, static_cast<uint32_t>(kind)};
  return cache_.Get(key, [&] {
    fonts::CMapRef map;
    if (identity) {
      map = fonts::CMapRef::Adopt(context, fonts::CMap::New(context, kind));
      map->AddIdentity();
      map->SetWMode(name.back() == 'V' ? 1 : 0);
    } else {
      map = CMapParser::ParseBuiltin(context, table.data, table.length, kind);
    }
    const uint32_t size = map->Size();
    return runtime::ObjectCache<fonts::CMap, Key>::Built{std::move(map), size};
  });
}

}  // namespace content
