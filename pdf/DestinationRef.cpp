/*
 * Classifies a destination as written. Names and strings are kept as resolved handles for a later
 * lookup, and anything else is read at once as an array whose page is given by number.
 */
#include "pdf/DestinationRef.h"

#include "runtime/errors/ErrorTrap.h"

namespace pdf {

std::string_view DestinationRef::Text() const {
  switch (kind) {
    case kName: return value->AsName().View();
    case kString: return value->AsString().View();
    case kExplicit: break;
  }
  return {};
}

DestinationRef DestinationRef::Parse(const runtime::ObjectHandle& destination,
                                     int32_t defaultPage) {
  const runtime::ObjectHandle value = destination.Resolved();
  DestinationRef ref;
  switch (value.Tag()) {
    case runtime::ObjectTag::kName:
      ref.kind = kName;
      ref.value = value;
      break;
    case runtime::ObjectTag::kString:
      ref.kind = kString;
      ref.value = value;
      break;
    default:
      ref.kind = kExplicit;
      // Here a page reference in element 0 is kMalformed, since only null or an integer is
      // accepted.
      ref.target = Destination::ParseWithPageNumber(value, defaultPage);
      break;
  }
  return ref;
}

}  // namespace pdf
