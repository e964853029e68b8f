// The entry points of zb2_audio_io: "File Input", registered as a stream
// reader; its class object makes readers (for IStreamReader and the reader's
// own interface) and its settings page.
#include "audio/sources/io/FileReader.h"
#include "audio/sources/io/FileReaderPage.h"
#include "audio/system/modulebase/ModuleClass.h"

namespace {

const ModuleClass kFileReader = {&CreateFileReader, kModuleOnlyAsReader, &kFileReaderPage, &IID_FileReader};

const ComponentClass kClasses[] = {
    ModuleClassRow(CLSID_FileReader, "File Input", &CATID_StreamReaders, kFileReader),
};

}  // namespace

ZB_COMPONENT_LIBRARY(kClasses, nullptr)
