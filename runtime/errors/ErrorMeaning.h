#pragma once
// Words for an error record, for people: what went wrong, then the domain's
// short name and the code, as in "malformed file (runtime 2)". Handlers
// decide on domain and code; only messages use these words.
#include <cstddef>

#include "runtime/errors/ErrorRecord.h"

namespace runtime {

// What the error means, in a few words ("out of memory"); a record of no
// known domain or code gives "error".
const char* ErrorMeaning(const ErrorRecord& record);

// The domain's short name ("runtime", "dataio", "viewer", "text"), or the
// domain itself.
const char* ErrorDomainName(const ErrorRecord& record);

// Writes "MEANING (DOMAIN CODE)" into `out` (cut to fit, always ended by a
// zero when size > 0) and returns `out`.
char* DescribeError(const ErrorRecord& record, char* out, size_t size);

}  // namespace runtime
