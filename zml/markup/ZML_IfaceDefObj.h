// ZML_IfaceDefObj: one `interface` element of a markup document, behind IZmlInterfaceDefinition.h.
// The document makes it with the interface's attributes, element, package, including definition,
// exports element and parse options; nothing of the element is read then.
//
// Content (read once, on first need, in this order, each kind in file order; every entry named by
// its "name" attribute, an entry without a valid name reported and left out):
//   property   the element itself (properties)         fontstyle  a font style (font styles)
//   rect       a rectangle                             point      a point
//   color      the element's text as a colour          palette    a palette
//   windowtype the class ID of its "uid"               script     the text with its includes
// A font style with a "language" other than the interface's is left out; one of the interface's
// language replaces an earlier style of its name, a language-neutral one never does.
//
// Window tree (read once, after the content, when styles or windows are first needed): the
// `imagestyle`, `shape` and `hitstyle` children of the interface and of each `window` element, and
// the `window` elements as window definitions. The styles a window element adds are visible to it
// and its children while they are read and are taken out of the tables afterwards, unless they were
// the first entries of their table; the interface's own always stay.
//
// A load's element reports are gathered on its thread and logged once, as an error:
// "Error loading ZML:\nInterface: \t<unique_name>\nResource: \t<resource_name>\n<reports>\n".
//
// Threading and ownership: IZmlInterfaceDefinition.h. The loads run under the definition's own
// recursive lock; the ready flags are published once each load has ended, so that a look-up on a
// loaded definition takes no lock.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/foundation/QorObject.h"
#include "zml/markup/IZmlInterfaceDefinition.h"

class ZmlWindowDefinition;
struct ZmlFontStyle;

class ZML_IfaceDefObj final : public QorObject<ZML_IfaceDefObj, IZmlInterfaceDefinition> {
 public:
  static constexpr Face kFaces[] = {Face::None()};

  ZML_IfaceDefObj();

  // What the document hands a new definition, before anybody else sees it.
  void SetAttribute(const char* name, const TString<unsigned short>& value);
  void SetElement(IXmlElement* element);
  void SetArchive(IArchiveSource* archive);
  void SetParent(IZmlInterfaceDefinition* parent);
  void SetExports(IXmlElement* exports);
  void SetParseOptions(const ParseOptions& options);
  // Reads everything not read yet and lets go of the element (the document is going away).
  void CompleteAndDetach();

  int FindImageStyle(const unsigned short* name, IZmlImageStyle** out) override;
  int FindProperty(const unsigned short* name, IXmlElement** out) override;
  int GetExports(IXmlElement** out) override;
  int FindShape(const unsigned short* name, IZmlShape** out) override;
  int FindHitStyle(const unsigned short* name, IZmlHitStyle** out) override;
  int GetArchive(IArchiveSource** out) override;
  int FindRect(const unsigned short* text, TRectF* out) override;
  int FindPoint(const unsigned short* text, TPointF* out) override;
  int FindColor(const unsigned short* text, uint32_t* out) override;
  int FindPalette(const unsigned short* name, ZmlPalette** out) override;
  int ParseTextLayout(const unsigned short* text, int32_t* out) override;
  int ParseTileMode(const unsigned short* text, int32_t* out) override;
  int ParseBlendMode(const unsigned short* text, uint64_t* out) override;
  int GetFont(const unsigned short* name, const FontDesc* defaults, FontDesc* out) override;
  int ParseScrollMode(const unsigned short* text, int32_t* out) override;
  int FindWindowType(const unsigned short* name, Guid* out) override;
  int FindScript(const unsigned short* name, TString<unsigned short>* out) override;
  int GetParent(IZmlInterfaceDefinition** out) override;
  TString<unsigned short>& GetAttribute(TString<unsigned short>& out, const char* name) override;
  ParseOptions& GetParseOptions(ParseOptions& out) override;
  StringArray<unsigned short>& ListWindows(StringArray<unsigned short>& out, const Guid& windowType) override;
  IElement* CreateWindowInstance(IQorObject* outer, const Guid& classId, IZmlWindowDefinition* definition) override;
  int CreateTopWindow(const Guid& windowType, const unsigned short* name, IElement** out, IWindow* host,
                      const TArray<ZmlWindowProperty>* properties, IZmlInterfaceDefinition* owner) override;
  int CreateWindowTree(const Guid& windowType, const Guid& classId, const unsigned short* name,
                       const unsigned short* placementName, IElement* parent, IElement* existing, IElement** out,
                       const TRect* rect, const TRectF* placement, uint32_t extraFlags, intptr_t reserved,
                       uint32_t attachMode, uint32_t options, const TArray<ZmlWindowProperty>* properties,
                       bool wholeTree, IZmlInterfaceDefinition* owner) override;

 private:
  friend QorObject;
  ~ZML_IfaceDefObj();

  template <class T>
  struct Named {
    TString<unsigned short> name;
    T value;
  };
  struct WindowNode {
    QorPtr<ZmlWindowDefinition> definition;
    std::vector<WindowNode> children;
  };
  struct Attribute {
    const char* name;  // a constant of the document's
    TString<unsigned short> value;
  };

  enum class Need { kContent, kEverything };
  void EnsureLoaded(Need need);
  void LoadContent();
  void LoadFontStyle(IXmlElement* element);
  void LoadWindowLevel(IXmlElement* element, std::vector<WindowNode>* list, bool root);
  void LoadStyles(IXmlElement* element);
  void LogLoadErrors(const TString<unsigned short>& text);

  struct Placing;
  struct TreeRequest;
  IElement* MakeWindow(const Guid& classId, IZmlWindowDefinition* definition, IWindow* host,
                       const TArray<ZmlWindowProperty>* properties, bool top, IZmlInterfaceDefinition* owner);
  IElement* PlaceWindow(ZmlWindowDefinition* definition, const Placing& placing, IZmlInterfaceDefinition* owner);
  void MakeTree(const std::vector<WindowNode>& list, int depth, TreeRequest& request, IElement* parent);

  IZmlInterfaceDefinition* Parent() const { return m_parent.Get(); }

  std::recursive_mutex m_loadLock;
  bool m_contentStarted = false;
  bool m_windowsStarted = false;
  std::atomic<bool> m_contentReady{false};
  std::atomic<bool> m_windowsReady{false};

  QorPtr<IZmlInterfaceDefinition> m_parent;
  QorPtr<IArchiveSource> m_archive;
  std::vector<Attribute> m_attributes;
  QorPtr<IXmlElement> m_exports;
  ParseOptions m_options;
  std::vector<WindowNode> m_windows;
  QorPtr<IXmlElement> m_element;

  std::vector<QorPtr<IZmlImageStyle>> m_imageStyles;
  std::vector<QorPtr<IZmlShape>> m_shapes;
  std::vector<QorPtr<IZmlHitStyle>> m_hitStyles;
  std::vector<QorPtr<IXmlElement>> m_properties;
  std::vector<std::unique_ptr<ZmlFontStyle>> m_fontStyles;
  std::vector<Named<Guid>> m_windowTypes;
  std::vector<Named<TRectF>> m_rects;
  std::vector<Named<TPointF>> m_points;
  std::vector<Named<QorPtr<ZmlPalette>>> m_palettes;
  std::vector<Named<uint32_t>> m_colours;
  std::vector<Named<TString<unsigned short>>> m_scripts;
};
