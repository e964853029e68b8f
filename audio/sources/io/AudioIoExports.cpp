// The exports of zb2_audio_io: the class object of the file reader, which makes
// readers and their settings page, and its registration as a stream reader.
#include <new>

#include "audio/sources/io/FileReader.h"
#include "audio/sources/io/FileReaderPage.h"
#include "audio/system/modulebase/AudioModuleBase.h"
#include "framework/foundation/Export.h"
#include "framework/IQorLibrary.h"
#include "framework/foundation/QorClient.h"

namespace {

const char kFileReaderName[] = "File Input";

// CreateInstance: a new reader for the reader's own interface ID or
// IStreamReader, its settings page for ISettingsPage; -15 for anything else,
// -3 when memory ran out.
class FileReaderClass final : public ClassObject {
 public:
  int CreateInstance(const Guid& iid, void** out, IQorObject*) override {
    if (!out) return -9;
    *out = nullptr;
    if (iid == IID_FileReader || iid == IID_StreamReader) {
      IAudioModule* reader = CreateFileReader();
      if (!reader) return -3;
      reader->AddRef();
      int rc = reader->QueryInterface(iid, out, true, nullptr);
      reader->Release();
      return rc;
    }
    if (iid == IID_SettingsPage) {
      SettingsPage* page = new (std::nothrow) SettingsPage(kFileReaderPage);
      if (!page) return -3;
      page->AddRef();
      *out = static_cast<ISettingsPage*>(page);
      return 0;
    }
    return -15;
  }

 private:
  ~FileReaderClass() override = default;
};

}  // namespace

ZB_EXPORT int DLLAttach(int op) { return QorComponentAttach(op, nullptr); }

ZB_EXPORT int QOFactory(const Guid& clsid, IQorFactory** out) {
  if (out) *out = nullptr;
  if (clsid != CLSID_FileReader) return -15;
  return HandOutClassObject<FileReaderClass>(out);
}

ZB_EXPORT int RegisterQOR(bool add, IQorRegistrar* registrar, const unsigned short* path) {
  if (!registrar) return -1;
  if (registrar->AddFactory(add, CLSID_FileReader, path, kFileReaderName) < 0) return -1;
  if (registrar->AddAnalog(add, CATID_StreamReaders, CLSID_FileReader, kFileReaderName) < 0) return -1;
  return 0;
}
