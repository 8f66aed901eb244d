#include "content/InlineImage.h"

#include <cstring>

#include "content/ContentHandler.h"
#include "content/ContentProgram.h"
#include "color/DocumentArrayOperands.h"
#include "content/ProgramArrayOperands.h"
#include "pdf/Document.h"
#include "streams/Lexer.h"
#include "streams/PdfCharClass.h"
#include "pdf/ResourceScope.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/memory/OwnedBuffer.h"
#include "runtime/threads/Scheduler.h"
#include "streams/DecodeFilterRegistry.h"
#include "streams/FilterChainBuilder.h"
#include "streams/ImageRowReader.h"
#include "streams/InlineImageSource.h"

namespace content {

using runtime::Dictionary;
using runtime::KeyRow;
using runtime::ObjectHandle;
using runtime::ObjectTag;

namespace {

// The names of the first filter (the one reading the raw bytes) and the
// last one; null when there is none or it is no name.
struct FilterNames {
  bool filtered = false;
  const char* first = nullptr;
  const char* last = nullptr;
};

const char* NameText(const runtime::ObjectValue& value) {
  return value.Is(ObjectTag::kName) ? reinterpret_cast<const char*>(value.AsName().Bytes())
                                    : nullptr;
}

FilterNames ReadFilterNames(const ObjectHandle& parameters) {
  ObjectHandle filter = Dictionary::GetByNamePair(parameters, KeyRow::kFilter);
  FilterNames names;
  names.filtered = !filter.IsNull();
  if (filter.Tag() == ObjectTag::kArray) {
    const runtime::ValueList& list = filter->AsArray();
    names.filtered = list.count != 0;
    if (list.count != 0) {
      names.first = NameText(list.items[0]);
      names.last = NameText(list.items[list.count - 1]);
    }
  } else {
    names.first = names.last = NameText(filter.Value());
  }
  return names;
}

// Text-encoded data never hold an "EI" keyword between white space and a
// delimiter, so that is their end even when their own end marker is
// missing or broken. Fax data often have no end of their own: their
// decoder reads on until the data make no sense, which would take it past
// the image's "EI" into the content that follows.
bool ReadsToEndKeyword(const char* firstFilter) {
  if (streams::IsAsciiFilterName(firstFilter)) return true;
  return firstFilter != nullptr && (std::strcmp(firstFilter, "CCF") == 0 ||
                                    std::strcmp(firstFilter, "CCITTFaxDecode") == 0);
}

ColorSpaceKind DeviceKind(uint32_t components) {
  return components == 1 ? ColorSpaceKind::kDeviceGray
                         : (components == 3 ? ColorSpaceKind::kDeviceRgb
                                            : ColorSpaceKind::kDeviceCmyk);
}

// The image's colour space: a device name (abbreviations allowed), a name
// of the resources' "ColorSpace" dictionary, or an array written in the
// content. Anything that names no space this can count is kUnsupported.
void ReadColorSpace(ContentProgram& program, const ObjectHandle& parameters, InlineImage& image) {
  ObjectHandle space = Dictionary::GetByNamePair(parameters, KeyRow::kColorSpace);
  runtime::ArenaAllocator& arena = program.Arena();
  if (space.Tag() == ObjectTag::kArray) {
    const runtime::ObjectValue& copy = ProgramArrayOperands::CopyToArena(arena, space.Value());
    auto* operands = new (arena.Alloc(sizeof(ProgramArrayOperands)))
        ProgramArrayOperands(copy, arena);
    image.components = color::ComponentCount(*operands, true);
    image.colorSpace = operands;
    image.deviceKind = ColorSpaceKind::kNamed;
    return;
  }
  if (space.IsNull()) runtime::ThrowRuntime(runtime::kUnsupported);
  const std::string_view name = space->AsName().View();
  if (const uint32_t device = color::DeviceComponents(name, true)) {
    image.components = device;
    image.deviceKind = DeviceKind(device);
    return;
  }
  ObjectHandle resource = pdf::Resources::Lookup(program.Resources(), "ColorSpace", name);
  if (resource.Tag() == ObjectTag::kName) {
    // Abbreviations belong to the content only, not to the resources.
    const uint32_t device = color::DeviceComponents(resource->AsName().View(), false);
    if (device == 0) runtime::ThrowRuntime(runtime::kUnsupported);
    image.components = device;
    image.deviceKind = DeviceKind(device);
    return;
  }
  if (resource.Tag() != ObjectTag::kArray) runtime::ThrowRuntime(runtime::kUnsupported);
  auto* operands =
      runtime::NewInArena<color::DocumentArrayOperands>(arena, resource, arena);
  image.components = color::ComponentCount(*operands, false);
  image.colorSpace = operands;
  image.deviceKind = ColorSpaceKind::kNamed;
}

// The image's description through the reader image XObjects share, with
// the abbreviated keys; then its colour space and, once the component
// count is known, its Decode pairs.
void Describe(ContentProgram& program, const ObjectHandle& parameters, InlineImage& image) {
  ImageInfo info;
  ImageInfo::ReadLayout(info, parameters, true);
  image.width = info.width;
  image.height = info.height;
  image.imageMask = info.imageMask;
  image.bitsPerComponent = info.bitsPerComponent;
  image.components = 1;
  if (!info.imageMask) {
    ReadColorSpace(program, parameters, image);
    if (image.components == 0 || image.components > static_cast<uint32_t>(ImageInfo::kMaxComponents)) runtime::ThrowMalformed();
    info.components = static_cast<int32_t>(image.components);
    info.indexed = image.colorSpace != nullptr && color::IsIndexedColorSpaceName(image.colorSpace->NameAt(0), true);
  }
  // Inline images carry no masks of their own.
  info.maskKind = ImageInfo::kNoMask;
  ImageInfo::ReadArrays(info, parameters, true, program.Arena());
  image.indexed = info.indexed;
  image.inverted = info.inverted;
  image.decode = info.decode;
}

// Row size and total size, both checked against the limit before anything
// is allocated: width, height, bits and components all come from the file.
// False for an image beyond the limit, which is passed over like one of an
// unsupported kind.
bool FitsSizeLimit(InlineImage& image) {
  const uint64_t rowBits = uint64_t{static_cast<uint32_t>(image.width)} *
                           static_cast<uint32_t>(image.bitsPerComponent) * image.components;
  const uint64_t rowBytes = (rowBits + 7) / 8;
  if (rowBytes > InlineImage::kMaxSampleBytes) return false;
  if (rowBytes * static_cast<uint32_t>(image.height) > InlineImage::kMaxSampleBytes) return false;
  image.rowBytes = static_cast<uint32_t>(rowBytes);
  return true;
}

// Errors after which the image is not simply skipped.
bool MustPassOn(const runtime::ErrorRecord& record) {
  return runtime::IsCancelOrNoDataError(record) || record.IsRuntime(runtime::kOutOfMemory) ||
         record.IsRuntime(runtime::kStackExhausted) || record.IsRuntime(runtime::kBeyondLimit);
}

// Lets the filters run to the end of their data, so that the content
// stream stands after it, but never past the image's own "EI". The rows are
// complete by now: trouble in what follows them costs nothing but the
// search for the end.
void DrainFilters(runtime::LibraryContext* context, streams::InlineImageSource& source,
                  streams::BlockSource& chain, const FilterNames& filters) {
  source.StopAtEndKeyword(!streams::IsAsciiFilterName(filters.first));
  runtime::TryCatch(
      context,
      [&] {
        for (uint32_t i = 0; i < InlineImage::kMaxDrainBlocks; ++i) {
          if (streams::CountOf(chain.FetchBlock()) == 0) break;
        }
      },
      [](const runtime::ErrorRecord& error) { return runtime::PassOnIf(MustPassOn(error)); });
}

// Decodes the rows into a heap buffer first: a broken image then costs the
// recording arena nothing. Once every row is there they move to the arena.
void ReadRows(ContentProgram& program, const ObjectHandle& parameters,
              const streams::DataStreamRef& content, const FilterNames& filters,
              InlineImage& image) {
  runtime::LibraryContext* context = program.Context();
  streams::Ref<streams::InlineImageSource> source =
      streams::MakeRef<streams::InlineImageSource>(context, content);
  if (!filters.filtered) {
    source->LimitTo(image.SampleBytes());
  } else if (ReadsToEndKeyword(filters.first)) {
    source->StopAtEndKeyword(!streams::IsAsciiFilterName(filters.first));
  }
  streams::StreamRef chain = streams::Ref<streams::InlineImageSource>(source);
  streams::StreamOpener* opener = program.GetDocument();
  streams::BuildFilterChain(context, chain, parameters, streams::DecodeFilterRegistry::Inline(),
                            true, opener);
  if (image.height > 0) {
    const uint64_t total = image.SampleBytes();
    runtime::OwnedBuffer rows(context, nullptr, static_cast<uint32_t>(total));
    {
      streams::ImageRowReader rowSource(
          context,
          {image.width, image.height, image.bitsPerComponent,
           static_cast<int32_t>(image.components)},
          chain);
      rowSource.CopyAllRows(rows.Data());
    }
    auto* samples = static_cast<uint8_t*>(program.Arena().Alloc((total + 7) & ~uint64_t{7}));
    std::memcpy(samples, rows.Data(), total);
    image.samples = samples;
  }
  if (filters.filtered) DrainFilters(context, *source, *chain, filters);
}

// After the data: at most one stray byte that is neither white space nor
// "E", white space, then "EI".
bool TakeImageEnd(streams::DataStream& stream) {
  if (stream.Fill(false) && !streams::IsWhiteSpace(*stream.Cursor()) && *stream.Cursor() != 'E') {
    stream.Advance(1);
  }
  streams::Lexer::SkipWhiteSpace(stream);
  return streams::Lexer::TakeKeyword(stream, "EI");
}

// The next "EI" keyword that follows white space (or stands where the
// search starts), taken; false when the data end first.
bool FindImageEnd(streams::DataStream& stream) {
  uint8_t previous = ' ';
  while (stream.Fill(false)) {
    const uint8_t byte = *stream.Cursor();
    if (byte == 'E' && streams::IsWhiteSpace(previous) && streams::Lexer::TakeKeyword(stream, "EI")) {
      return true;
    }
    previous = byte;
    stream.Advance(1);
  }
  return false;
}

}  // namespace

InlineImage* InlineImage::Create(ContentProgram& program, const ObjectHandle& parameters,
                                 const streams::DataStreamRef& content) {
  runtime::LibraryContext* context = program.Context();
  streams::DataStream& stream = *content;
  const FilterNames filters = ReadFilterNames(parameters);
  if (!streams::IsAsciiFilterName(filters.last)) {
    // Binary data start after exactly one white-space byte, or one end of
    // line written as CR LF.
    if (!stream.Fill(false) || !streams::IsWhiteSpace(*stream.Cursor())) runtime::ThrowMalformed();
    const bool carriageReturn = *stream.Cursor() == '\r';
    stream.Advance(1);
    if (carriageReturn && stream.Fill(false) && *stream.Cursor() == '\n') stream.Advance(1);
  }
  auto* image = new (program.Arena().Alloc(sizeof(InlineImage))) InlineImage;
  bool skipped = false;
  {
    skipped = !runtime::TryCatch(context, [&] { Describe(program, parameters, *image); },
                                 [](const runtime::ErrorRecord& error) {
                                   return runtime::HandledIf(error.IsRuntime(runtime::kUnsupported));
                                 });
  }
  if (!skipped && !FitsSizeLimit(*image)) skipped = true;
  if (!skipped) {
    skipped = !runtime::TryCatch(
        context, [&] { ReadRows(program, parameters, content, filters, *image); },
        [](const runtime::ErrorRecord& error) { return runtime::PassOnIf(MustPassOn(error)); });
  }
  if (!skipped && TakeImageEnd(stream)) return image;
  // Stray bytes after data read whole, and filtered data that failed or
  // ended early, are passed over up to the next "EI": one broken image
  // does not cost the rest of the page. Other readers look for the end
  // the same way.
  if (!FindImageEnd(stream)) runtime::ThrowMalformed();
  return skipped ? nullptr : image;
}

void InlineImage::Play(ContentHandler& handler, uint32_t option) const {
  handler.PaintImage(*this, option);
}

}  // namespace content
