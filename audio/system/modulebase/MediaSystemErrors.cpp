#include "audio/system/modulebase/MediaSystemErrors.h"

#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/ErrorSetCodes.h"

namespace {

const char* const kMediaSystemTexts[kMediaSystemErrorCount] = {
#define ZB_MEDIA_SYSTEM_ERROR_TEXT(name, text) text,
    ZB_MEDIA_SYSTEM_ERRORS(ZB_MEDIA_SYSTEM_ERROR_TEXT)
#undef ZB_MEDIA_SYSTEM_ERROR_TEXT
};

// Codes used while the framework has not registered the set: far below every
// block the registry hands out.
constexpr int kUnregisteredBase = -(1 << 24);

ErrorSetCodes g_mediaSystem{"MediaSystem", kMediaSystemTexts, kMediaSystemErrorCount, kUnregisteredBase};

}  // namespace

int RegisterErrorSet(IErrorStrings* errors, const char* name, const char* const* texts, int count) {
  return RegisterErrorTexts(errors, name, texts, count);
}

// Every module registers the set as it is constructed.
IErrorStrings* RegisterMediaSystemErrors() { return g_mediaSystem.Register(); }

int MediaSystemError(int index) { return g_mediaSystem.Code(index); }

const char* MediaSystemErrorText(int index) { return g_mediaSystem.Text(index); }
