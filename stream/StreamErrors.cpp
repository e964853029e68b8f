#include "stream/StreamErrors.h"

#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/ErrorSetCodes.h"

namespace {

const char* const kTexts[kStreamErrorCount] = {
#define ZB_STREAM_ERROR_TEXT(name, text) text,
    ZB_STREAM_ERRORS(ZB_STREAM_ERROR_TEXT)
#undef ZB_STREAM_ERROR_TEXT
};

// Far below every block of 256 the registry hands out (from -257 down).
constexpr int kUnregisteredBase = -(1 << 24) - 4096;

ErrorSetCodes g_streamErrors{kStreamErrorSetName, kTexts, kStreamErrorCount, kUnregisteredBase};

}  // namespace

IErrorStrings* RegisterStreamErrors() { return g_streamErrors.Register(); }

int StreamError(StreamErrorIndex index) { return g_streamErrors.Code(index); }

const char* StreamErrorText(StreamErrorIndex index) { return g_streamErrors.Text(index); }
