#include "audio/system/modulebase/MediaSystemErrors.h"

#include <atomic>

#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/TArray.h"

namespace {

const char* const kMediaSystemTexts[kMediaSystemErrorCount] = {
    "the audio system is already in this state",
    "no final destination was selected for the media to arrive at",
    "no stream reader was found which could read this stream",
    "a module refused to be inserted into the media chain",
    "an incomplete chain can't be used",
    "the operation you attempted is only valid in a state which the chain currently is not in",
    "the state you asked the system to transition into is unknown by one or more of the components",
    "the format a module is providing is incompatible with the module it is providing it to",
    "the module was unable to perform the requested function as it needs to be attached to a chain to do so",
    "no more packets were available downstream to complete the request",
    "this action is unsupported while decoding data of the current format and source",
    "the current format or source doesn't support seeking",
    "the sound device was unable to complete this request",
    "the chain could not be completely built for this data stream",
    "there is no plugin which can handle this media type",
    "the output device is unable to handle audio of the format that the decoder provides",
    "the audio chain could not be built because a filter's GetInput method failed",
    "the audio chain could not be built because a filter's GetOutput method failed",
    "the audio chain could not be built because a filter's StateChange method failed",
    "the audio chain could not be built because a filter's StateChange method for the format detection state failed",
    "the audio chain could not be built because a filter's CanHandle method failed",
    "the audio chain could not be built because a filter's RegisterCallback method failed",
    "the audio chain could not be built because an endpoints's StateChange method for the format detection state "
    "failed",
    "the audio chain could not be built because an endpoints's GetInput method failed",
    "the audio chain could not be built because an endpoints's CanHandle method failed",
    "this media type is too difficult to scan for information",
};

// The code of position 0 once registered; 0 until then.
std::atomic<int> g_mediaSystemBase{0};
// Codes used while the framework has not registered the set: far below every
// block the registry hands out (blocks of 256 from -257 down).
constexpr int kUnregisteredBase = -(1 << 24);

}  // namespace

int RegisterErrorSet(IErrorStrings* errors, const char* name, const char* const* texts, int count) {
  if (!errors || count <= 0) return 0;
  // A registration of a name already known keeps its codes and writes them
  // into the table. An entry's code is the set's base minus its position.
  TArray<ErrorEntry> table;
  if (!table.SetCount(count)) return 0;
  for (int i = 0; i < count; ++i) table[i] = {texts[i], 0, 0, 0, nullptr};
  errors->RegisterSet(&table[0], count, name);
  return table[0].code < 0 ? table[0].code : 0;
}

IErrorStrings* RegisterMediaSystemErrors() {
  IErrorStrings* errors = nullptr;
  if (QorClient::CreateInstance(CLSID_QorLibrary, IID_ErrorStrings, reinterpret_cast<void**>(&errors), nullptr) !=
          kOk ||
      !errors)
    return nullptr;
  // Every module registers the set as it is constructed.
  int base = RegisterErrorSet(errors, "MediaSystem", kMediaSystemTexts, kMediaSystemErrorCount);
  if (base < 0) g_mediaSystemBase = base;
  return errors;
}

int MediaSystemError(int index) {
  int base = g_mediaSystemBase.load();
  if (base != 0 && index >= 0 && index < kMediaSystemErrorCount) return base - index;
  return kUnregisteredBase - index;
}

const char* MediaSystemErrorText(int index) {
  return index >= 0 && index < kMediaSystemErrorCount ? kMediaSystemTexts[index] : "";
}
