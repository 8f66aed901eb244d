/*
 * Overrides the painting hooks listed here with empty bodies, so an interpreter driving it still
 * works through every operator while nothing reaches a device; the constructors are inherited, and
 * subclasses override single hooks to count what they receive.
 */
#pragma once
// A content handler that draws and collects nothing, for benchmarks that
// measure the interpreter itself.
#include <cstdint>
#include <string_view>

#include "content/ContentHandler.h"
#include "content/InlineImage.h"
#include "raster/TextArrayElement.h"

namespace bench {

class NullContentHandler : public content::ContentHandler {
 public:
  using ContentHandler::ContentHandler;
  // Returns 1 and leaves the rectangle and the flag untouched.
  int BeginPath(runtime::Rect&, bool) override { return 1; }
  void PaintPath(content::ContentStream&, bool, const content::PathPaint&,
                 const content::PathSegments&) override {}
  void EndTextClip() override {}
  void DoXObject(std::string_view) override {}
  void PaintImage(const content::InlineImage&, uint32_t) override {}
  void DoShading(std::string_view) override {}
  void ShowText(std::span<const uint8_t>, const runtime::Rect&) override {}
  void ShowTextArray(std::span<const raster::TextArrayElement>, const runtime::Rect&) override {}
  void EndText(content::Span&, content::ContentStream&) override {}
};

}  // namespace bench
