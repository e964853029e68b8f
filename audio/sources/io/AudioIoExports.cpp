// The entry points of zb2_audio_io: "File Input" and "Streaming Input",
// registered as stream readers; each class object makes readers (for
// IStreamReader and the reader's own interface) and its settings page.
#include "audio/sources/io/FileReader.h"
#include "audio/sources/io/FileReaderPage.h"
#include "audio/sources/io/URLReader.h"
#include "audio/system/modulebase/ModuleClass.h"

namespace {

const ModuleClass kFileReader = {&CreateFileReader, kModuleOnlyAsReader, &kFileReaderPage, &IID_FileReader};
const ModuleClass kURLReader = {&CreateURLReader, kModuleOnlyAsReader, &kURLReaderPage, &IID_URLReader};

const ComponentClass kClasses[] = {
    ModuleClassRow(CLSID_FileReader, "File Input", &CATID_StreamReaders, kFileReader),
    ModuleClassRow(CLSID_URLReader, "Streaming Input", &CATID_StreamReaders, kURLReader),
};

}  // namespace

ZB_COMPONENT_LIBRARY(kClasses, nullptr)
