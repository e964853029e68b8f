// Fuzz target: arbitrary bytes through the parser and the preprocessor (an
// include source that answers every name with the input itself, so includes
// nest), then through the writer in two forms.
#include <cstddef>
#include <cstdint>

#include "ioworks/xml/XmlDocument.h"

namespace {

class EchoSource : public IXmlIncludeSource {
 public:
  EchoSource(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  int ReadInclude(const unsigned short*, void** buffer, int64_t* size) override {
    if (m_size == 0) return kErrNotFound;
    *buffer = const_cast<uint8_t*>(m_data);
    *size = static_cast<int64_t>(m_size);
    ++m_open;
    return 0;
  }
  void FreeInclude(const unsigned short*, void*, int64_t) override { --m_open; }
  int Open() const { return m_open; }

 private:
  const uint8_t* m_data;
  size_t m_size;
  int m_open = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  XmlDocument* doc = new XmlDocument;
  doc->AddRef();
  EchoSource source(data, size);
  static const uint8_t kEmpty = 0;
  int line = 0;
  if (doc->Parse(size ? data : &kEmpty, size, &line, &source) == 0) {
    TString<char> eight;
    TString<unsigned short> wide;
    doc->GetRoot()->WriteXml8(&eight, kXmlColumnMode);
    doc->GetRoot()->WriteXmlW(&wide, kXmlModeAligned | kXmlReflowText);
  }
  if (source.Open() != 0) __builtin_trap();  // every include buffer is handed back
  doc->Release();
  return 0;
}
