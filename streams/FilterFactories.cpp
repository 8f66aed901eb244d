/*
 * Each factory wraps the current chain in a new filter and moves the old chain into it as its
 * source, so the filter applied last is outermost. The LZW, Flate and CCITT factories read their
 * parameters before building anything, so a parameter that throws leaves the chain untouched. LZW
 * and Flate then hand the new chain to PredictorFilter::Create together with the predictor
 * parameters they read.
 */
#include "streams/FilterFactories.h"

#include "runtime/errors/ErrorTrap.h"
#include "streams/Ascii85Filter.h"
#include "streams/AsciiHexFilter.h"
#include "streams/CcittFaxFilter.h"
#include "streams/DctFilter.h"
#include "streams/FilterParameters.h"
#include "streams/FlateFilter.h"
#include "streams/Jbig2Filter.h"
#include "streams/LzwFilter.h"
#include "streams/PredictorFilter.h"
#include "streams/RunLengthFilter.h"

namespace streams {

// These three filters take no parameters, and the flag is ignored.
void CreateAsciiHexFilter(LibraryContext* context, StreamRef& chain, const FilterParameters*,
                          bool, FilterExtras*) {
  chain = MakeRef<AsciiHexFilter>(context, std::move(chain));
}

void CreateAscii85Filter(LibraryContext* context, StreamRef& chain, const FilterParameters*, bool,
                         FilterExtras*) {
  chain = MakeRef<Ascii85Filter>(context, std::move(chain));
}

void CreateRunLengthFilter(LibraryContext* context, StreamRef& chain, const FilterParameters*,
                           bool, FilterExtras*) {
  chain = MakeRef<RunLengthFilter>(context, std::move(chain));
}

void CreateLzwFilter(LibraryContext* context, StreamRef& chain, const FilterParameters* params,
                     bool allowAbbreviations, FilterExtras*) {
  // Only a value of exactly 1 turns early change on. An "EarlyChange" of 0 or 2 both pass false.
  int32_t earlyChange = 1;
  // An absent key leaves the default of 1.
  if (params != nullptr) params->GetInteger("EarlyChange", &earlyChange);
  // Read before building anything, so a bad parameter leaves the chain as
  // it was.
  PredictorParams predictor = PredictorFilter::ReadParams(params, allowAbbreviations);
  // After the move, `chain` is the LZW filter, and Create receives it by reference to wrap it in
  // turn.
  chain = MakeRef<LzwFilter>(context, std::move(chain), earlyChange == 1);
  // Predicted LZW images exist as much as predicted Flate ones.
  PredictorFilter::Create(context, chain, predictor);
}

void CreateFlateFilter(LibraryContext* context, StreamRef& chain, const FilterParameters* params,
                       bool allowAbbreviations, FilterExtras*) {
  PredictorParams predictor = PredictorFilter::ReadParams(params, allowAbbreviations);
  chain = MakeRef<FlateFilter>(context, std::move(chain));
  PredictorFilter::Create(context, chain, predictor);
}

void CreateDctFilter(LibraryContext* context, StreamRef& chain, const FilterParameters*, bool,
                     FilterExtras* extras) {
  // The typed reference is kept so Scaling can be read before it becomes a plain StreamRef.
  Ref<DctFilter> filter = MakeRef<DctFilter>(context, std::move(chain));
  if (extras != nullptr) extras->scaling = filter->Scaling();
  chain = std::move(filter);
}

void CreateCcittFaxFilter(LibraryContext* context, StreamRef& chain,
                          const FilterParameters* params, bool, FilterExtras*) {
  // Read (and checked) before building anything.
  const CcittParams ccitt = CcittFaxFilter::ReadParams(params);
  chain = MakeRef<CcittFaxFilter>(context, std::move(chain), ccitt);
}

void CreateJbig2Filter(LibraryContext* context, StreamRef& chain, const FilterParameters* params,
                       bool, FilterExtras*) {
  // With no parameters or no "JBIG2Globals" key, the filter is built with a null globals stream.
  StreamRef globals = params != nullptr ? params->OpenStream("JBIG2Globals") : StreamRef();
  chain = MakeRef<Jbig2Filter>(context, std::move(chain), std::move(globals));
}

void RefuseJbig2Filter(LibraryContext*, StreamRef&, const FilterParameters*, bool, FilterExtras*) {
  // The chain is left untouched.
  runtime::ThrowRuntime(runtime::kMalformed);
}

}  // namespace streams
