/*
 * Turns an error record into words. Domains are matched by string content, then the code picks a
 * phrase, and an unknown domain or code gives "error". DescribeError joins the meaning, the short
 * domain name and the code.
 */
#include "runtime/errors/ErrorMeaning.h"

#include <cstdio>

namespace runtime {

const char* ErrorMeaning(const ErrorRecord& record) {
  if (std::strcmp(record.domain, kRuntimeDomain) == 0) {
    switch (record.code) {
      case kOutOfMemory: return "out of memory";
      // Code 1 is both kOverflow and kIoFailure, so one phrase covers both; code 2 is likewise
      // shared by kMalformed and kCycle.
      case kOverflow: return "value out of range or read failure";
      case kMalformed: return "malformed file";
      case kCancelled: return "cancelled";
      case kStackExhausted: return "nested too deeply";
      case kUnsupported: return "unsupported feature";
      case kBeyondLimit: return "beyond a fixed limit";
      default: return "error";
    }
  }
  // Code 0 is the case IsCancelOrNoDataError passes on; every other code reads as a failure.
  if (std::strcmp(record.domain, kDataIoDomain) == 0) return record.code == 0 ? "data not yet available" : "read failure";
  if (std::strcmp(record.domain, kTextExtractDomain) == 0) return "text extraction stopped";
  if (std::strcmp(record.domain, kViewerDomain) == 0) {
    switch (record.code) {
      case 1: return "destination outside the document";
      case 2: return "document closed";
      case 3: return "view changed";
      default: return "error";
    }
  }
  return "error";
}

const char* ErrorDomainName(const ErrorRecord& record) {
  if (std::strcmp(record.domain, kRuntimeDomain) == 0) return "runtime";
  if (std::strcmp(record.domain, kDataIoDomain) == 0) return "dataio";
  if (std::strcmp(record.domain, kViewerDomain) == 0) return "viewer";
  if (std::strcmp(record.domain, kTextExtractDomain) == 0) return "text";
  // An unknown domain is shown as its own string.
  return record.domain;
}

char* DescribeError(const ErrorRecord& record, char* out, size_t size) {
  // With size 0 nothing is written, not even a terminator.
  if (size == 0) return out;
  // snprintf keeps at most size - 1 characters and ends them with a zero, so size 8 keeps the
  // first 7.
  std::snprintf(out, size, "%s (%s %u)", ErrorMeaning(record), ErrorDomainName(record), record.code);
  return out;
}

}  // namespace runtime
