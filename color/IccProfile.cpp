/*
 * Reads an ICC profile from a data source and answers questions about a parsed one. Parse checks
 * the 128-byte header, records version, class, spaces and illuminant, then walks the tag table:
 * for each entry it seeks to the tag's offset, lets ReadTag fill the matching slot (white point,
 * colorants, tone curves, A2B/B2A lookup tags) and returns to the table. A slot may be filled
 * once; a second entry for it throws. The rest tests a parsed profile as a destination, picks its
 * media white and input ranges, and totals its memory, including the cached transform and output
 * chains.
 */
#include "color/IccProfile.h"


#include "color/IccLutAtoB.h"
#include "color/IccReads.h"
#include "color/LutTable.h"
#include "runtime/errors/ErrorTrap.h"
#include "streams/SubRangeStream.h"

namespace color {

namespace {

template <class T>
void FillOnce(streams::Ref<T>& slot, streams::Ref<T> value) {
  // A second entry for a tag already read is malformed.
  if (slot) runtime::ThrowMalformed();
  slot = std::move(value);
}

// Curves that are known to come from broken profile writers: their
// tables would render visibly wrong.
void RejectKnownBadCurve(uint32_t signature, const IccCurve& curve) {
  // Only sampled tables of exactly 256 entries are examined; gamma, parametric, identity and
  // tables of other sizes return at once. The indices and thresholds are fixed tests on the stored
  // sample values.
  if (curve.kind != IccCurve::kSampled || curve.table.Count() != 256) return;
  const ContextArray<Fixed>& t = curve.table;
  if (signature == IccSig("rTRC") && t[8] == 0 && t[9] >= 1) runtime::ThrowMalformed();
  if (signature == IccSig("bTRC") && t[0] >= 65530 && t[1] >= 65530 && t[2] == 0) runtime::ThrowMalformed();
}

// The order of each list is the slot order: kLuts entries 0 to 2 go to aToB by intent and 3 to 5
// to bToA, and kCurves follows the kRed, kGreen, kBlue, kGray indices of trc.
constexpr uint32_t kLuts[] = {IccSig("A2B0"), IccSig("A2B1"), IccSig("A2B2"),
                              IccSig("B2A0"), IccSig("B2A1"), IccSig("B2A2")};
constexpr uint32_t kColorants[] = {IccSig("rXYZ"), IccSig("gXYZ"), IccSig("bXYZ")};
constexpr uint32_t kCurves[] = {IccSig("rTRC"), IccSig("gTRC"), IccSig("bTRC"), IccSig("kTRC")};

// The tags the parser reads; the others are skipped unseen.
bool IsReadTag(uint32_t signature) {
  // A linear scan; the lists hold at most six signatures.
  const auto in = [signature](const auto& list) {
    for (uint32_t s : list)
      if (s == signature) return true;
    return false;
  };
  return signature == IccSig("wtpt") || in(kLuts) || in(kColorants) || in(kCurves);
}

void ReadTag(runtime::LibraryContext* context, IccProfile& profile, streams::DataStream& stream,
             const streams::DataStoreRef& source, uint32_t signature, uint32_t size) {
  if (signature == IccSig("wtpt")) {
    FillOnce(profile.whitePoint, IccXyz::Read(context, stream, size));
    return;
  }
  for (int i = 0; i < 3; ++i) {
    if (signature == kColorants[i]) {
      FillOnce(profile.colorant[i], IccXyz::Read(context, stream, size));
      return;
    }
  }
  for (int i = 0; i < 4; ++i) {
    if (signature == kCurves[i]) {
      // The duplicate test comes before the read, so a second curve is never parsed, and a curve
      // takes its slot only after RejectKnownBadCurve has passed it.
      if (profile.trc[i]) runtime::ThrowMalformed();
      streams::Ref<IccCurve> curve = IccCurve::Read(context, stream);
      RejectKnownBadCurve(signature, *curve);
      profile.trc[i] = std::move(curve);
      return;
    }
  }
  for (int i = 0; i < 6; ++i) {
    if (signature == kLuts[i]) {
      // For example "B2A1" is i = 4 and lands in bToA[1].
      streams::Ref<IccLutTag>& slot = i < 3 ? profile.aToB[i] : profile.bToA[i - 3];
      FillOnce(slot, IccProfile::ParseTagType(context, stream, source, profile.illuminant, size));
      return;
    }
  }
}

}  // namespace

IccProfile::IccProfile(runtime::LibraryContext* context)
    : ColorSpace(context, 0), serial_(++runtime::RequireContext(context)->lastObjectSerial) {}

streams::Ref<IccLutTag> IccProfile::ParseTagType(runtime::LibraryContext* context, streams::DataStream& stream,
                                                 const streams::DataStoreRef& source, const Fixed illuminant[3],
                                                 uint32_t tagSize) {
  // Every lookup tag body opens with its type signature and a reserved word; the parser chosen
  // gets the stream just past them.
  uint32_t type = ReadU32BE(stream);
  ReadU32BE(stream);  // reserved
  switch (type) {
    case IccSig("mAB "):
      return IccLutAtoB::Parse(context, stream, source, true, illuminant, tagSize);
    case IccSig("mBA "):
      return IccLutAtoB::Parse(context, stream, source, false, illuminant, tagSize);
    case IccSig("mft1"):
      return LutTable::Parse(context, stream, source, true, tagSize);
    case IccSig("mft2"):
      return LutTable::Parse(context, stream, source, false, tagSize);
    default:
      runtime::ThrowMalformed();
  }
}

streams::Ref<IccProfile> IccProfile::Parse(runtime::LibraryContext* context, const streams::DataStoreRef& source) {
  auto profile = streams::MakeRef<IccProfile>(context);
  {
    // The stream starts at offset 0 of the source, so tag offsets from the table can be used
    // directly as seek positions.
    auto stream = streams::MakeRef<streams::SubRangeStream>(context, source, 0);
    uint32_t size = ReadU32BE(*stream);
    // A declared size under 128 cannot even hold the header.
    if (size < 128) runtime::ThrowMalformed();
    ReadU32BE(*stream);  // CMM type
    profile->version = ReadU32BE(*stream);
    profile->deviceClass = ReadU32BE(*stream);
    profile->dataSpace = ReadU32BE(*stream);
    profile->pcs = ReadU32BE(*stream);
    // Bytes 36 to 39 hold the profile file signature, which must be "acsp".
    stream->Seek(36);  // past the date
    if (ReadU32BE(*stream) != IccSig("acsp")) runtime::ThrowMalformed();
    // The illuminant follows as three s15Fixed16 numbers (X, Y, Z).
    stream->Seek(68);  // past platform, flags, maker, model, attributes, intent
    for (Fixed& v : profile->illuminant) v = ReadS15Fixed16(*stream);
    // The tag count sits right after the 128-byte header.
    stream->Seek(128);
    profile->SetComponentCount(IccSpaceChannelCount(profile->dataSpace));

    uint32_t count = ReadU32BE(*stream);
    // Unsigned arithmetic: a count of 0 wraps to 0xFFFFFFFF and is refused along with counts above
    // kMaxTags, so only 1 to 4096 pass.
    if (count - 1 > kMaxTags - 1) runtime::ThrowMalformed();
    // A tag body lies behind the header and the tag table; one that points
    // into them would read the table's own numbers as a tag.
    const uint64_t tableEnd = 128 + 4 + 12 * uint64_t{count};
    // Example: with 10 tags tableEnd is 128 + 4 + 120 = 252, so a read tag at offset 200 throws,
    // while a skipped tag there is ignored.
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t signature = ReadU32BE(*stream);
      uint32_t offset = ReadU32BE(*stream);
      uint32_t tagSize = ReadU32BE(*stream);
      if (offset < tableEnd && IsReadTag(signature)) runtime::ThrowMalformed();
      // ReadTag may move the stream anywhere, so the next table entry is found again from this
      // saved position.
      uint64_t resume = stream->Position();
      stream->Seek(offset);
      ReadTag(context, *profile, *stream, source, signature, tagSize);
      stream->Seek(resume);
    }
  }
  // The stream is gone. The caller holds one count of the source; when
  // anyone else holds it too (deferred tables, the document) the profile
  // keeps it in its account.
  if (source && source->RefCount() > 1) profile->source = source;
  return profile;
}

// Lab and XYZ are valid either way; the device spaces only when the space is not checked as an
// abstract one.
bool IccProfile::IsValidColorSpace(uint32_t signature, bool abstract) {
  switch (signature) {
    case IccSig("Lab "):
    case IccSig("XYZ "):
      return true;
    case IccSig("GRAY"):
    case IccSig("RGB "):
    case IccSig("CMYK"):
    case IccSig("YCbr"):
    case IccSig("2CLR"):
    case IccSig("3CLR"):
    case IccSig("4CLR"):
    case IccSig("5CLR"):
    case IccSig("6CLR"):
    case IccSig("7CLR"):
    case IccSig("8CLR"):
      return !abstract;
    default:
      return false;
  }
}

// A device class of these four with any B2A table qualifies; otherwise RGB with an XYZ connection
// space needs all three colorants and curves, and gray needs kTRC.
bool IccProfile::CanBeDestination(const IccProfile& profile) {
  switch (profile.deviceClass) {
    case IccSig("mntr"):
    case IccSig("prtr"):
    case IccSig("scnr"):
    case IccSig("spac"):
      if (profile.bToA[0] || profile.bToA[1] || profile.bToA[2]) return true;
      break;
    default:
      break;
  }
  if (profile.dataSpace == IccSig("RGB ") && profile.pcs == IccSig("XYZ ") && profile.colorant[0] &&
      profile.colorant[1] && profile.colorant[2] && profile.trc[kRed] && profile.trc[kGreen] && profile.trc[kBlue]) {
    return true;
  }
  return profile.dataSpace == IccSig("GRAY") && profile.trc[kGray];
}

void IccProfile::MediaWhite(const IccProfile& profile, Fixed white[3]) {
  // A display profile ignores "wtpt", and any profile without one falls back to the header
  // illuminant.
  if (profile.whitePoint && profile.deviceClass != IccSig("mntr")) {
    white[0] = profile.whitePoint->x;
    white[1] = profile.whitePoint->y;
    white[2] = profile.whitePoint->z;
    return;
  }
  for (int i = 0; i < 3; ++i) white[i] = profile.illuminant[i];
}

bool IccProfile::IsSubtractive() const { return dataSpace == IccSig("CMYK") || dataSpace == IccSig("CMY "); }

bool IccProfile::IsLab() const { return dataSpace == IccSig("Lab "); }

std::span<const Fixed> IccProfile::InputRanges() const {
  // Ranges set on the space, as SynthesiseLab does, take precedence over the Lab encoding.
  if (!Ranges().empty()) return Ranges();
  if (IsLab()) return kLabEncodingRanges;
  return {};
}

uint32_t IccProfile::MemorySize() const {
  uint32_t size = ColorSpace::MemorySize() + 560;
  if (lastTransform.transform) size += lastTransform.transform->MemorySize();
  // Only the kept gamma copies' own size is added, not any chain they could reach.
  for (const IccStageRef& stage : lastTransform.gammaStages) {
    if (stage) size += stage->OwnSize();
  }
  for (const IccStageRef* chain : {&outputChain.pcsToDevice, &outputChain.outputCurves, &outputChain.inputCurves}) {
    if (*chain) size += (*chain)->MemorySize();
  }
  if (whitePoint) size += 16;
  for (const auto& xyz : colorant) size += xyz ? 16 : 0;
  for (const auto& curve : trc) size += curve ? curve->MemorySize() : 0;
  for (int intent = 0; intent < 3; ++intent) {
    if (aToB[intent]) size += aToB[intent]->MemorySize();
    // A table shared by both directions, such as the synthesised Lab clamp, is counted once.
    if (bToA[intent] && bToA[intent].Get() != aToB[intent].Get()) size += bToA[intent]->MemorySize();
  }
  return size;
}

}  // namespace color
