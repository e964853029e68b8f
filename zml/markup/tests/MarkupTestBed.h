// What the markup readers' suites share: the framework bound to the suite's libraries (ioworks for
// XML, packages and the console log; surface and rastio for images; tovrin for placement records),
// markup parsed from text, folder packages written by the test, authored PSD files, the reports a
// reader made, and the console's latest lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/foundation/QorClient.h"
#include "framework/foundation/TFile.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/archives/IArchive.h"
#include "ioworks/log/IConsoleLog.h"
#include "ioworks/xml/IXmlDocument.h"
#include "ioworks/xml/IXmlElement.h"
#include "surface/ISurface.h"
#include "testsupport/BoundSuite.h"
#include "testsupport/PsdWriter.h"
#include "testsupport/TestSupport.h"
#include "testsupport/zml/MarkupTestDoubles.h"
#include "zml/markup/IZmlInterfaceDefinition.h"
#include "zml/markup/MarkupServices.h"
#include "zml/markup/ZmlDocument.h"
#include "zml/markup/ZmlErrors.h"

namespace markuptest {

inline TString<unsigned short> U(const char16_t* text) { return TString<unsigned short>(W(text)); }
inline std::string N(const TString<unsigned short>& text) { return testsupport::Narrow(text); }

template <class I>
QorPtr<I> Make(const Guid& clsid, const Guid& iid) {
  void* made = nullptr;
  QorClient::CreateInstance(clsid, iid, &made, nullptr);
  return QorPtr<I>(static_cast<I*>(made));
}

// Markup parsed from text; Find walks down by element names from the document's root.
class Markup {
 public:
  explicit Markup(const std::string& xml) : m_text(xml) {
    m_doc = Make<IXmlDocument>(CLSID_IoWorksModule, IID_XmlDocument);
    TFile file;
    file.OpenMemory(&m_text[0], m_text.size(), false, W(u"test.zml"), nullptr);
    int line = 0;
    m_loaded = m_doc && m_doc->Load(&file, &line, nullptr) == 0;
  }
  bool Loaded() const { return m_loaded; }
  // The first element of each name in turn ("zml/interface/window"); index picks among the last
  // name's elements.
  IXmlElement* Find(const std::string& path, int index = 0) const {
    IXmlElement* at = m_loaded ? m_doc->GetRoot() : nullptr;
    size_t from = 0;
    while (at && from <= path.size()) {
      const size_t slash = path.find('/', from);
      const std::string name = path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
      at = at->FindChildNamed(name.c_str(), slash == std::string::npos ? index : 0, kXmlElement);
      if (slash == std::string::npos) break;
      from = slash + 1;
    }
    return at;
  }

 private:
  std::string m_text;
  QorPtr<IXmlDocument> m_doc;
  bool m_loaded = false;
};

// A folder package the test writes, opened as the system opens packages.
class FolderPackage {
 public:
  FolderPackage() = default;
  const std::string& Folder() const { return m_dir.dir; }
  void Write(const std::string& name, const std::string& bytes) {
    testsupport::WriteFileBytes(m_dir.dir + "/" + name, bytes);
  }
  // A new archive over the folder (its own reference for the caller).
  QorPtr<IArchive> Open() const {
    QorPtr<IArchive> archive = Make<IArchive>(CLSID_IoWorksModule, IID_Archive);
    if (archive && !archive->OpenA(m_dir.dir.c_str())) archive.Reset();
    return archive;
  }

 private:
  testsupport::ScopedTempDir m_dir;
};

// A markup document holding one interface of that body and those attributes.
inline std::string ZmlText(const std::string& body, const std::string& attributes = "unique_name=\"main\"") {
  return "<?zml version=\"0.5\"?>\n<zml>\n<interface " + attributes + ">\n" + body + "</interface>\n</zml>\n";
}

// A skin: a folder package whose entry skin.zml is loaded as the program loads a package's markup
// (the package may get more entries first).
class Skin {
 public:
  FolderPackage package;
  QorPtr<IArchive> archive;
  QorPtr<ZmlDocument> document;
  TString<unsigned short> error;

  // The document's answer.
  int Load(const std::string& zml, const char* language = "english", IZmlInterfaceDefinition* parent = nullptr) {
    package.Write("skin.zml", zml);
    archive = package.Open();
    document = QorPtr<ZmlDocument>(new ZmlDocument);
    document->AddRef();
    ParseOptions options;
    options.language = TString<unsigned short>(TString<char>(language));
    options.defaultFont.kind = kFontSystem;
    options.defaultFont.faceName = TStringA("DejaVu Sans");
    options.defaultFont.size = 14;
    return document->LoadFromPackage(archive.Get(), "skin.zml", &options, &error, parent);
  }
  // The document's interface, counted; null when there is none.
  QorPtr<IZmlInterfaceDefinition> Interface(int index = 0) const {
    QorPtr<IZmlInterfaceDefinition> out;
    if (document) document->GetInterface(index, reinterpret_cast<IZmlInterfaceDefinition**>(out.Out()));
    return out;
  }
};

// A definition double over a package.
inline QorPtr<testsupport::TestInterfaceDefinition> DefinitionOver(IArchiveSource* archive) {
  QorPtr<testsupport::TestInterfaceDefinition> definition(new testsupport::TestInterfaceDefinition);
  definition->AddRef();
  definition->SetArchive(archive);
  definition->options.language = U(u"english");
  return definition;
}

// One plane of w x h bytes.
inline std::vector<uint8_t> Plane(int w, int h, const std::function<uint8_t(int, int)>& value) {
  std::vector<uint8_t> p;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.push_back(value(x, y));
  return p;
}

// A layer at (left, top) of w x h: red, green, blue and transparency planes made by pattern(x, y,
// channel); channel 3 is the transparency.
inline testsupport::PsdLayerRecord Layer(const std::string& name, int left, int top, int w, int h,
                                         const std::string& blendKey = "norm", uint8_t opacity = 255) {
  testsupport::PsdLayerRecord l;
  l.name = name;
  l.left = left, l.top = top, l.right = left + w, l.bottom = top + h;
  l.blendKey = blendKey;
  l.opacity = opacity;
  const int16_t ids[] = {-1, 0, 1, 2};
  for (int16_t id : ids)
    l.channels.push_back(testsupport::PsdChannel{
        id, Plane(w, h, [id](int x, int y) { return uint8_t(id < 0 ? 200 + x : 30 * (id + 1) + 5 * x + 3 * y); }),
        false, ""});
  return l;
}

// The pixel Layer writes at (x, y) of its own rectangle, as a surface word (ARGB).
inline uint32_t LayerPixel(int x, int y) {
  auto c = [&](int id) { return uint32_t(uint8_t(30 * (id + 1) + 5 * x + 3 * y)); };
  return (uint32_t(uint8_t(200 + x)) << 24) | (c(0) << 16) | (c(1) << 8) | c(2);
}

// An RGB document of w x h with the layers given and a grey merged image.
inline std::string AuthorPsd(int w, int h, const std::vector<testsupport::PsdLayerRecord>& layers) {
  testsupport::PsdDocument d;
  d.columns = static_cast<uint32_t>(w);
  d.rows = static_cast<uint32_t>(h);
  d.layers = layers;
  for (int p = 0; p < 3; ++p) d.merged.push_back(std::vector<uint8_t>(static_cast<size_t>(w * h), uint8_t(60 + p)));
  return testsupport::WritePsd(d);
}

// The pixels of a 32-bit surface, row by row.
inline std::vector<uint32_t> Pixels(ISurface* surface, int* width = nullptr, int* height = nullptr) {
  std::vector<uint32_t> out;
  SurfaceLockInfo info{};
  if (!surface || !surface->Lock(&info, kSurfaceRead)) return out;
  for (int32_t y = 0; y < info.height; ++y)
    for (int32_t x = 0; x < info.width; ++x)
      out.push_back(static_cast<const uint32_t*>(info.pixels)[int64_t{y} * info.pitch + x]);
  if (width) *width = info.width;
  if (height) *height = info.height;
  surface->Unlock(&info, kSurfaceRead);
  return out;
}

// The console's lines written since the mark was taken, from the line that was open then (the one
// the next text continues).
class ConsoleLines {
 public:
  ConsoleLines() : m_log(Make<IConsoleLog>(CLSID_IoWorksModule, IID_ConsoleLog)) {
    int count = 0;
    if (m_log) m_log->GetLineRange(&m_mark, &count);
  }
  // Every line since the mark, joined with "\n".
  std::string Since() const {
    std::string out;
    int last = 0, count = 0;
    if (!m_log) return out;
    m_log->GetLineRange(&last, &count);
    for (int n = m_mark; n <= last; ++n) {
      TString<unsigned short> line;
      int level = 0;
      m_log->GetLine(line, n, &level);
      out += N(line) + "\n";
    }
    return out;
  }

 private:
  QorPtr<IConsoleLog> m_log;
  int m_mark = 0;
};

// A suite bound to the framework; the markup's process state goes before the libraries do.
class MarkupSuite : public testsupport::BoundSuite {
 protected:
  static void TearDownTestSuite() {
    ZmlMarkupTeardown();
    testsupport::BoundSuite::TearDownTestSuite();
  }
  void TearDown() override { ZmlMarkupTeardown(); }
};

}  // namespace markuptest
