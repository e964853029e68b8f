// A test double of the markup's interface definition: named rectangles, points, colours, image
// styles and shapes, palettes (through a hook), a package archive and parse options, for the
// readers that look names up in a definition. Every other look-up answers "not found"; windows are
// made by none.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "framework/foundation/QorObject.h"
#include "ioworks/archives/IArchiveSource.h"
#include "zml/markup/IZmlImageStyle.h"
#include "zml/markup/IZmlInterfaceDefinition.h"
#include "zml/markup/IZmlShape.h"

namespace testsupport {

// Tests fill the public maps, the hook and the options directly. The look-ups turn the name into a
// map key and answer through Find for plain values, which are copied out, or through Lend for
// counted objects.
class TestInterfaceDefinition final : public QorObject<TestInterfaceDefinition, IZmlInterfaceDefinition> {
 public:
  static constexpr Face kFaces[] = {Face::None()};

  std::map<std::u16string, TRectF> rects;
  std::map<std::u16string, TPointF> points;
  std::map<std::u16string, uint32_t> colours;
  // Counted by the test's own references; the double lends them out counted.
  std::map<std::u16string, IZmlImageStyle*> styles;
  // Like styles, these are plain pointers that hold no reference, so the test must keep each
  // object alive while the double can still be asked for it.
  std::map<std::u16string, IZmlShape*> shapes;
  // The palettes a test names (null: none).
  std::function<int(const unsigned short* name, ZmlPalette** out)> findPalette;
  ParseOptions options;

  // The test keeps its own reference; the AddRef supplies the one that m_archive holds. Null takes
  // the archive away again.
  void SetArchive(IArchiveSource* archive) {
    if (archive) archive->AddRef();
    m_archive = QorPtr<IArchiveSource>(archive);
  }

  int FindImageStyle(const unsigned short* name, IZmlImageStyle** out) override { return Lend(styles, name, out); }
  int FindProperty(const unsigned short*, IXmlElement** out) override { return NotFound(out); }
  int GetExports(IXmlElement** out) override { return NotFound(out); }
  int FindShape(const unsigned short* name, IZmlShape** out) override { return Lend(shapes, name, out); }
  int FindHitStyle(const unsigned short*, IZmlHitStyle** out) override { return NotFound(out); }
  // Having no archive is not an error here: the answer is kOk with a null pointer, so callers must
  // check the pointer too. A non-null archive carries a reference the caller has to release.
  int GetArchive(IArchiveSource** out) override {
    if (!out) return kErrInvalidParameter;
    *out = m_archive.Get();
    if (*out) (*out)->AddRef();
    return kOk;
  }
  int FindRect(const unsigned short* text, TRectF* out) override { return Find(rects, text, out); }
  int FindPoint(const unsigned short* text, TPointF* out) override { return Find(points, text, out); }
  int FindColor(const unsigned short* text, uint32_t* out) override { return Find(colours, text, out); }
  // The hook sees only non-null arguments, and its result is passed on unchanged, so it must set
  // *out itself, also when it finds nothing.
  int FindPalette(const unsigned short* name, ZmlPalette** out) override {
    if (!name || !out) return kErrInvalidParameter;
    return findPalette ? findPalette(name, out) : NotFound(out);
  }
  int ParseTextLayout(const unsigned short*, int32_t*) override { return kErrNotFound; }
  int ParseTileMode(const unsigned short*, int32_t*) override { return kErrNotFound; }
  int ParseBlendMode(const unsigned short*, uint64_t*) override { return kErrNotFound; }
  // Only a null or empty name succeeds, and it yields the defaults. Without defaults, or for a
  // real name, *out keeps what the caller put there.
  int GetFont(const unsigned short* name, const FontDesc* defaults, FontDesc* out) override {
    if (!out) return kErrInvalidParameter;
    if (name && *name) return kErrNotFound;
    if (defaults) *out = *defaults;
    return kOk;
  }
  int ParseScrollMode(const unsigned short*, int32_t*) override { return kErrNotFound; }
  int FindWindowType(const unsigned short*, Guid*) override { return kErrInvalidParameter; }
  int FindScript(const unsigned short*, TString<unsigned short>*) override { return kErrNotFound; }
  // Success with a null parent marks this definition as the outermost one.
  int GetParent(IZmlInterfaceDefinition** out) override {
    if (out) *out = nullptr;
    return kOk;
  }
  TString<unsigned short>& GetAttribute(TString<unsigned short>& out, const char*) override {
    out = TString<unsigned short>();
    return out;
  }
  ParseOptions& GetParseOptions(ParseOptions& out) override {
    out = options;
    return out;
  }
  StringArray<unsigned short>& ListWindows(StringArray<unsigned short>& out, const Guid&) override {
    out.RemoveAll();
    return out;
  }
  IElement* CreateWindowInstance(IQorObject*, const Guid&, IZmlWindowDefinition*) override { return nullptr; }
  int CreateTopWindow(const Guid&, const unsigned short*, IElement** out, IWindow*, const TArray<ZmlWindowProperty>*,
                      IZmlInterfaceDefinition*) override {
    return NotFound(out);
  }
  int CreateWindowTree(const Guid&, const Guid&, const unsigned short*, const unsigned short*, IElement*, IElement*,
                       IElement** out, const TRect*, const TRectF*, uint32_t, intptr_t, uint32_t, uint32_t,
                       const TArray<ZmlWindowProperty>*, bool, IZmlInterfaceDefinition*) override {
    return NotFound(out);
  }

 private:
  // The destructor is private, so tests cannot put the double on the stack or delete it
  // themselves; the friend declaration lets the QorObject base reach it.
  friend QorObject;
  ~TestInterfaceDefinition() = default;

  // Copies unit by unit because unsigned short and char16_t are distinct types. Find and Lend
  // refuse a null name before they get here; an empty name gives the empty key, which a test may
  // fill like any other.
  static std::u16string Key(const unsigned short* text) {
    std::u16string key;
    for (; text && *text; ++text) key.push_back(static_cast<char16_t>(*text));
    return key;
  }
  // A miss leaves *out untouched, so a default the caller stored there survives, unlike in Lend,
  // which nulls it.
  template <class Map, class Out>
  static int Find(const Map& map, const unsigned short* text, Out* out) {
    if (!text || !out) return kErrInvalidParameter;
    auto it = map.find(Key(text));
    if (it == map.end()) return kErrNotFound;
    *out = it->second;
    return kOk;
  }
  // A name mapped to null counts as missing, the same as a name not in the map. On success the
  // caller owns one new reference; the map's pointer is unaffected.
  template <class I>
  static int Lend(const std::map<std::u16string, I*>& map, const unsigned short* name, I** out) {
    if (!name || !out) return kErrInvalidParameter;
    auto it = map.find(Key(name));
    if (it == map.end() || !it->second) return NotFound(out);
    *out = it->second;
    (*out)->AddRef();
    return kOk;
  }
  // Nulls the result as well as returning the code, so a caller that looks only at the pointer
  // sees the miss too.
  template <class T>
  static int NotFound(T** out) {
    if (out) *out = nullptr;
    return kErrNotFound;
  }

  QorPtr<IArchiveSource> m_archive;
};

}  // namespace testsupport
