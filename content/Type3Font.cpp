#include "content/Type3Font.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "fonts/FontError.h"
#include "content/GlyphProcedurePainter.h"
#include "fonts/NamedEncodings.h"
#include "fonts/SimpleFontEncoding.h"
#include "content/Type3FontProgram.h"
#include "pdf/Document.h"
#include "pdf/StreamObject.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/threads/FreshThreadCall.h"
#include "runtime/threads/Scheduler.h"
#include "runtime/memory/TransientBlocks.h"

namespace content {

namespace {

// A glyph procedure run by the trial may select a Type 3 font, which is
// loaded then, but never the font being loaded itself (that would load it
// again without end); nor more than this many nested loads.
constexpr uint32_t kMaxType3Loads = 8;

bool IsProcedureSpace(uint8_t c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0;
}

// Skips white space and comments before the next token.
void SkipProcedureSpace(streams::DataStream& data) {
  while (data.Fill(false)) {
    const uint8_t c = *data.Cursor();
    if (IsProcedureSpace(c)) {
      data.ReadU8();
    } else if (c == '%') {
      while (data.Fill(false) && *data.Cursor() != '\r' && *data.Cursor() != '\n') data.ReadU8();
    } else {
      return;
    }
  }
}

// A number token at the read position: sign, digits, one point, digits.
bool ReadProcedureNumber(streams::DataStream& data, double& out) {
  if (!data.AtNumberStart()) return false;
  double sign = 1.0, value = 0.0, scale = 0.0;
  bool digits = false;
  uint8_t c = *data.Cursor();
  if (c == '+' || c == '-') {
    sign = c == '-' ? -1.0 : 1.0;
    data.ReadU8();
  }
  for (int length = 0; data.Fill(false) && length < 64; ++length) {
    c = *data.Cursor();
    if (c >= '0' && c <= '9') {
      digits = true;
      if (scale == 0.0) {
        value = value * 10.0 + (c - '0');
      } else {
        value += (c - '0') * scale;
        scale /= 10.0;
      }
    } else if (c == '.' && scale == 0.0) {
      scale = 0.1;
    } else {
      break;
    }
    data.ReadU8();
  }
  out = sign * value;
  return digits && std::isfinite(out);
}

// The scale of a matrix: |a| for a uniform scale, else the square root of
// the absolute determinant.
double MatrixScale(const double (&m)[6]) {
  if (std::fabs(m[0]) == std::fabs(m[3]) && m[1] == 0 && m[2] == 0) return std::fabs(m[0]);
  return std::sqrt(std::fabs(m[0] * m[3] - m[1] * m[2]));
}

// True when the procedure's program names a resource (a font, an
// XObject, a parameter set, a shading, a colour space or pattern): read up
// to a bound, operator words only.
bool ProcedureNamesResources(pdf::Document& document, const runtime::ObjectHandle& procedure) {
  constexpr size_t kScanBytes = 65536;
  streams::DataStreamRef data = pdf::StreamObject::OpenDataStream(document, procedure);
  char word[4];
  size_t length = 0;
  bool inWord = false;
  for (size_t n = 0; n < kScanBytes && data->Fill(false); ++n) {
    const uint8_t c = data->ReadU8();
    const bool delimiter = IsProcedureSpace(c) || std::strchr("()<>[]{}/%", c) != nullptr;
    if (!delimiter) {
      if (!inWord) length = 0;
      inWord = true;
      if (length < sizeof(word)) word[length] = static_cast<char>(c);
      ++length;
      continue;
    }
    if (inWord) {
      const std::string_view token(word, std::min(length, sizeof(word)));
      if (length <= 3 && (token == "Tf" || token == "Do" || token == "gs" || token == "sh" || token == "cs" ||
                          token == "CS" || token == "scn" || token == "SCN"))
        return true;
    }
    inWord = false;
  }
  return false;
}

runtime::Fixed SaturatedFixedOf(double v) {
  if (!(v > -32767.0)) return -runtime::kFixedMax;
  if (v > 32767.0) return runtime::kFixedMax;
  return runtime::FixedFromFloatRounded(v);
}

runtime::Rect RectOfDoubles(double x0, double y0, double x1, double y1) {
  return {SaturatedFixedOf(std::min(x0, x1)), SaturatedFixedOf(std::min(y0, y1)), SaturatedFixedOf(std::max(x0, x1)),
          SaturatedFixedOf(std::max(y0, y1))};
}

}  // namespace

Type3Font::Type3Font(runtime::LibraryContext* context, runtime::ObjectHandle dict, GlyphProcedurePainter* painter)
    : fonts::ProgramFont(context, std::move(dict)), arena_(context, 4096, 1024), procedures_(context), painter_(painter) {
  isSymbolic = 1;
}

Type3Font::~Type3Font() = default;

bool Type3Font::ReadGlyphBox(pdf::Document& document, const runtime::ObjectHandle& procedure, double& wx,
                             double (&box)[4]) {
  if (procedure.Tag() != runtime::ObjectTag::kDictionary || !pdf::StreamObject::IsStream(procedure.Value()))
    return false;
  streams::DataStreamRef data = pdf::StreamObject::OpenDataStream(document, procedure);
  double numbers[6] = {};
  for (double& number : numbers) {
    SkipProcedureSpace(*data);
    if (!ReadProcedureNumber(*data, number)) return false;
  }
  SkipProcedureSpace(*data);
  if (!data->SkipPastString("d1", 2)) return false;
  // The operator must end there ("d1x" is another word).
  if (data->Fill(false) && !IsProcedureSpace(*data->Cursor()) && std::strchr("/[(<%", *data->Cursor()) == nullptr)
    return false;
  wx = numbers[0];
  box[0] = std::min(numbers[2], numbers[4]);
  box[1] = std::min(numbers[3], numbers[5]);
  box[2] = std::max(numbers[2], numbers[4]);
  box[3] = std::max(numbers[3], numbers[5]);
  return true;
}

void Type3Font::LoadFromDict(pdf::Document& document) {
  document_ = &document;
  // The dictionary's storage tells it apart from every other font being
  // loaded, in any document.
  const runtime::DrawScope level(runtime::DrawScope::kFontLoad, static_cast<const void*>(dict_->AsDictionary().items),
                                 kMaxType3Loads);
  charProcs_ = runtime::Dictionary::GetDict(dict_, "CharProcs");
  resources_ = runtime::Dictionary::GetOptionalDict(dict_, "Resources");
  const runtime::ObjectHandle matrix = runtime::Dictionary::GetArray(dict_, "FontMatrix");
  if (runtime::Array::Count(matrix) != 6) fonts::ThrowMalformedFont();
  for (uint32_t i = 0; i < 6; ++i) {
    const runtime::ObjectHandle element = runtime::Array::Get(matrix, i);
    if (!element->IsNumber()) fonts::ThrowMalformedFont();
    // As written: entries of 0.001 and below lose most of their digits in
    // 16.16, and every advance and glyph scales by them.
    fontMatrixValues_[i] = element->AsReal();
  }
  const double* m = fontMatrixValues_;
  // A matrix that cannot be inverted places every glyph on a line or a
  // point, and its box (0, 0, 1/s, 1/s) would divide by zero.
  const double scale = MatrixScale(fontMatrixValues_);
  if (!(std::fabs(m[0] * m[3] - m[1] * m[2]) > 1e-12) || !(scale > 1e-9)) fonts::ThrowMalformedFont();
  fontMatrix_ = {SaturatedFixedOf(m[0]), SaturatedFixedOf(m[1]), SaturatedFixedOf(m[2]),
                 SaturatedFixedOf(m[3]), SaturatedFixedOf(m[4]), SaturatedFixedOf(m[5])};

  // Glyph names: "" for glyph 0, then the CharProcs keys in order.
  uint32_t count = 0;
  for (runtime::DictionaryIterator it(charProcs_); !it.AtEnd(); it.Next()) ++count;
  glyphCount_ = count;
  names_ = static_cast<const char**>(arena_.Alloc(sizeof(const char*) * (size_t{count} + 1)));
  boxes_ = static_cast<runtime::Rect*>(arena_.Alloc(sizeof(runtime::Rect) * (size_t{count} + 1)));
  tried_ = static_cast<uint8_t*>(arena_.Alloc(size_t{count} / 8 + 1));
  std::memset(tried_, 0, size_t{count} / 8 + 1);
  names_[0] = "";
  boxes_[0] = {};
  uint32_t index = 1;
  for (runtime::DictionaryIterator it(charProcs_); !it.AtEnd(); it.Next(), ++index) {
    if (index % 256 == 0) runtime::ChargeWork(context_, runtime::kWorkCostLight);
    // The key alone: the procedures are read once, by MeasureGlyphs.
    const std::string_view key = it.GetKey();
    char* name = static_cast<char*>(arena_.Alloc(key.size() + 1));
    std::memcpy(name, key.data(), key.size());
    name[key.size()] = '\0';
    names_[index] = name;
    boxes_[index] = {};
  }

  // The encoding: required, a named encoding or a dictionary whose codes
  // start unnamed before its Differences.
  const runtime::ObjectHandle encoding = runtime::Dictionary::Get(dict_, "Encoding");
  if (encoding.Tag() == runtime::ObjectTag::kName) {
    if (!fonts::EncodingKindByName(encoding->AsName().View())) fonts::ThrowMalformedFont();
  } else if (encoding.Tag() != runtime::ObjectTag::kDictionary) {
    fonts::ThrowMalformedFont();
  }
  fonts::CodeGlyphTable& table = InstallCodeTable();
  fonts::SimpleFontEncoding::ApplyDifferences(table, names_, count + 1, dict_, nullptr, true);
  fonts::SimpleFontEncoding::ReadWidths(table, dict_, 0, fontMatrix_.a);
  if (fontMatrix_.a != 65) {
    // Widths scale by FontMatrix a, which may lie below 16.16's resolution.
    // The codes are those ReadWidths accepted: FirstChar to LastChar, as
    // far as the array reaches; entries past LastChar are not widths.
    const runtime::ObjectHandle widths = runtime::Dictionary::GetArray(dict_, "Widths");
    const uint32_t n = runtime::Array::Count(widths);
    const fonts::SimpleFontEncoding::CodeRange range = fonts::SimpleFontEncoding::WidthsRange(dict_, n);
    const int64_t first = range.first, last = range.last;
    for (uint32_t i = 0; i < n && first + i <= last; ++i) {
      // Widths in glyph space may be far above 16.16's range (100000 with
      // a matrix of 0.00001).
      const double w = runtime::Array::Get(widths, i)->AsReal();
      table.widths[first + i] = SaturatedFixedOf(w * m[0]);
    }
  }

  MeasureGlyphs();
  // Fonts drawn by procedure keep the program too: clipping text takes
  // the glyphs' coverage.
  program_ = runtime::CountedRef<fonts::FontProgram>::Adopt(context_,
                                                     runtime::NewObject<Type3FontProgram>(context_, context_, *this));
}

void Type3Font::MeasureGlyphs() {
  const double* m = fontMatrixValues_;
  double box[4] = {0, 0, 0, 0};
  bool first = true;
  uint32_t index = 1;
  for (runtime::DictionaryIterator it(charProcs_); !it.AtEnd(); it.Next(), ++index) {
    runtime::ChargeWork(context_, runtime::kWorkCostLight);
    double wx = 0, glyph[4] = {};
    bool boxed = false;
    {
      // A procedure that cannot even be opened is drawn by procedure too,
      // where its error ends only that glyph.
      runtime::CatchAllExceptCancel(context_, [&] { boxed = ReadGlyphBox(*document_, it.GetEntry().value, wx, glyph); });
    }
    // A font without resources of its own draws with those of the place
    // that shows it, which only drawing by procedure knows.
    if (boxed && resources_.IsNull()) {
      if (!runtime::CatchAllExceptCancel(context_, [&] { boxed = !ProcedureNamesResources(*document_, it.GetEntry().value); })) {
        boxed = false;
      }
    }
    if (!boxed) {
      drawsByProcedure_ = true;
      break;
    }
    boxes_[index] = RectOfDoubles(glyph[0], glyph[1], glyph[2], glyph[3]);
    if (first) {
      std::copy(glyph, glyph + 4, box);
      first = false;
    } else {
      box[0] = std::min(box[0], glyph[0]);
      box[1] = std::min(box[1], glyph[1]);
      box[2] = std::max(box[2], glyph[2]);
      box[3] = std::max(box[3], glyph[3]);
    }
  }
  if (drawsByProcedure_) {
    const double s = 1.0 / MatrixScale(fontMatrixValues_);
    box[0] = box[1] = 0;
    box[2] = box[3] = s;
  }
  glyphBox_ = RectOfDoubles(box[0], box[1], box[2], box[3]);
  // The box's corners through FontMatrix.
  double xs[4], ys[4];
  const double cx[4] = {box[0], box[2], box[0], box[2]}, cy[4] = {box[1], box[1], box[3], box[3]};
  for (int i = 0; i < 4; ++i) {
    xs[i] = cx[i] * m[0] + cy[i] * m[2] + m[4];
    ys[i] = cx[i] * m[1] + cy[i] * m[3] + m[5];
  }
  fontBox_ = RectOfDoubles(*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4),
                           *std::max_element(xs, xs + 4), *std::max_element(ys, ys + 4));
  ascent = fontBox_.y1;
  descent = fontBox_.y0;
}

void Type3Font::UsePainter(GlyphProcedurePainter* painter) {
  if (painter_ == nullptr) painter_ = painter;
}

void Type3Font::TryGlyph(uint32_t glyph) {
  if (drawsByProcedure_ || painter_ == nullptr || glyph == 0 || glyph > glyphCount_ || tried_ == nullptr) return;
  const uint8_t bit = static_cast<uint8_t>(1u << (glyph % 8));
  if ((tried_[glyph / 8] & bit) != 0) return;
  // Marked once the trial has its answer: a glyph shown again by its own
  // procedure meanwhile is refused by the drawing mark, which fails the
  // trial, rather than passed as tried.
  const bool passed = RunTrial(glyph);
  tried_[glyph / 8] |= bit;
  if (!passed) drawsByProcedure_ = true;
}

bool Type3Font::RunTrial(uint32_t glyph) {
  GlyphProcedurePainter* painter = painter_;
  // Text space to a small scratch device (y down): the font box's larger
  // side spans kTrialPixels, however large the font box claims to be.
  const double w = runtime::FixedToDouble(fontBox_.x1) - runtime::FixedToDouble(fontBox_.x0);
  const double h = runtime::FixedToDouble(fontBox_.y1) - runtime::FixedToDouble(fontBox_.y0);
  const double side = std::max({w, h, 1e-6});
  const double s = kTrialPixels / side;
  const runtime::Matrix device{SaturatedFixedOf(s), 0, 0, SaturatedFixedOf(-s),
                               SaturatedFixedOf(-runtime::FixedToDouble(fontBox_.x0) * s),
                               SaturatedFixedOf(runtime::FixedToDouble(fontBox_.y1) * s)};
  const runtime::Matrix placement = GlyphToSpace(device);
  const runtime::IntRect box{-1, -1, kTrialPixels + 1, kTrialPixels + 1};
  runtime::ArenaAllocator scratch(context_, 4096, 1024);
  const size_t bytes = size_t(box.x1 - box.x0) * size_t(box.y1 - box.y0);
  auto* coverage = static_cast<uint8_t*>(scratch.Alloc(bytes));
  std::memset(coverage, 0, bytes);
  bool passed = false;
  auto trial = [&] {
    passed = runtime::CatchAllExceptCancel(context_, [&] {
      // Trials run where a glyph is shown, inside other glyphs and forms:
      // a glyph procedure showing another Type 3 font nests one trial in
      // another, as deep as nested loads may go.
      const runtime::DrawScope level(runtime::DrawScope::kFontLoad,
                                     static_cast<const void*>(dict_->AsDictionary().items), kMaxType3Loads);
      Drawing drawing(*this);
      painter->PaintCoverage(*this, glyph, placement, box, coverage);
    });
  };
  runtime::RunWithStack(context_, trial);
  return passed;
}

uint32_t Type3Font::MemorySize() const {
  return kOwnSize + fonts::ProgramFont::MemorySize() - fonts::ProgramFont::kOwnSize + static_cast<uint32_t>(arena_.totalBytes);
}

void Type3Font::GetExtentLine(runtime::FixedPoint* top, runtime::FixedPoint* bottom,
                              const runtime::Matrix& matrix) const {
  const runtime::Matrix m = GlyphToSpace(matrix);
  *top = {0, glyphBox_.y1};
  *bottom = {0, glyphBox_.y0};
  runtime::Matrix::TransformPointInPlace(m, top->x, top->y);
  runtime::Matrix::TransformPointInPlace(m, bottom->x, bottom->y);
}

runtime::Rect Type3Font::ProcedureBox(uint32_t glyph) const {
  if (drawsByProcedure_) {
    // The box of a font without "d1" boxes is an em square; glyphs reach
    // below the baseline and past their advance, so half an em more on
    // every side.
    const runtime::Fixed half = (glyphBox_.x1 - glyphBox_.x0) / 2;
    return runtime::Rect::InsetSaturated(glyphBox_, -half, -half);
  }
  if (glyph == 0 || glyph > glyphCount_ || boxes_ == nullptr) return glyphBox_;
  return boxes_[glyph];
}

runtime::Rect Type3Font::GlyphBox(uint32_t glyph) {
  if (glyph == 0 || glyph > glyphCount_ || drawsByProcedure_ || boxes_ == nullptr) return fontBox_;
  const runtime::Rect& b = boxes_[glyph];
  const double* m = fontMatrixValues_;
  const double x0 = runtime::FixedToDouble(b.x0), y0 = runtime::FixedToDouble(b.y0);
  const double x1 = runtime::FixedToDouble(b.x1), y1 = runtime::FixedToDouble(b.y1);
  const double cx[4] = {x0, x1, x0, x1}, cy[4] = {y0, y0, y1, y1};
  double xs[4], ys[4];
  for (int i = 0; i < 4; ++i) {
    xs[i] = cx[i] * m[0] + cy[i] * m[2] + m[4];
    ys[i] = cx[i] * m[1] + cy[i] * m[3] + m[5];
  }
  return RectOfDoubles(*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4), *std::max_element(xs, xs + 4),
                       *std::max_element(ys, ys + 4));
}

runtime::Matrix Type3Font::GlyphToSpace(const runtime::Matrix& t) const {
  const double* f = fontMatrixValues_;
  const double a = runtime::FixedToDouble(t.a), b = runtime::FixedToDouble(t.b);
  const double c = runtime::FixedToDouble(t.c), d = runtime::FixedToDouble(t.d);
  const double e = runtime::FixedToDouble(t.e), g = runtime::FixedToDouble(t.f);
  return {SaturatedFixedOf(f[0] * a + f[1] * c), SaturatedFixedOf(f[0] * b + f[1] * d),
          SaturatedFixedOf(f[2] * a + f[3] * c), SaturatedFixedOf(f[2] * b + f[3] * d),
          SaturatedFixedOf(f[4] * a + f[5] * c + e), SaturatedFixedOf(f[4] * b + f[5] * d + g)};
}

ContentMachine* Type3Font::Procedure(FormCache::Ref& out, uint32_t glyph,
                                              const runtime::ObjectHandle* enclosing) {
  if (glyph == 0 || glyph > glyphCount_) return nullptr;
  const runtime::ObjectHandle procedure = runtime::Dictionary::GetEntryAt(charProcs_, glyph - 1).value;
  if (procedure.Tag() != runtime::ObjectTag::kDictionary || !pdf::StreamObject::IsStream(procedure.Value()))
    return nullptr;
  const runtime::ObjectHandle* scope = Resources() != nullptr ? Resources() : enclosing;
  out = procedures_.Get(*document_, procedure, scope);
  if (!out) runtime::ThrowRuntime(runtime::kOutOfMemory);
  return out->machine;
}

}  // namespace content
