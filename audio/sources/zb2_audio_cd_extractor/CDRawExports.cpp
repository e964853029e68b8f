// The entry points of zb2_audio_cd_extractor: one class, CDRaw, whose factory
// line carries no name and whose analog line in the stream-reader category is
// "CD Raw"; its class object makes readers (for IStreamReader and the
// reader's own interface) and its settings page.
#include "audio/sources/zb2_audio_cd_extractor/CDRaw.h"
#include "audio/sources/zb2_audio_cd_extractor/CDRawPage.h"
#include "audio/system/modulebase/ModuleClass.h"

namespace {

const ModuleClass kReader = {&CreateCDRaw, kModuleOnlyAsReader, &kCDRawPage, &IID_CDRaw};

// Two rows of one class: the first writes the factory line, the second the
// analog line.
const ComponentClass kClasses[] = {
    ModuleClassRow(CLSID_CDRaw, nullptr, nullptr, kReader),
    ModuleClassRow(CLSID_CDRaw, "CD Raw", &CATID_StreamReaders, kReader),
};

}  // namespace

ZB_COMPONENT_LIBRARY(kClasses, nullptr)
