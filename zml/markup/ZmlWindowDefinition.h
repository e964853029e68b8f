// ZmlWindowDefinition: a `window` element of an interface, behind IZmlWindowDefinition.h:
//
//   <window name="main" type="Generic" offset="0,0,440,150" alignment="0,0,0,0"
//           min_size="300,100" shape="rounded" hitstyle="frame" transparent="true">
//     <property hoverhint="Zimbrel"/>
//     <script name="OnInit">:console.Write("hello\n");</script>
//     <dock_point name="below" type="master" alignment="0,1"/>
//     <imagestyle name="background">...</imagestyle>
//     <imagestyle name="state0">...</imagestyle>
//     <window name="play" type="Button" .../>
//   </window>
//
// Attributes: "name" (an identifier), "type" (a window-type name or GUID text of the interface;
// default "Generic"), the flags "transparent", "belowparent", "popup", "popout", "hidden", "property"
// (a `property` element of that name here or up the tree, else the interface's; default the first
// `property` child, whose "hoverhint" is the hover hint), "offset" and "alignment", the drag limits
// "drag_min_offset"/"drag_min_alignment" and "drag_max_offset"/"drag_max_alignment", the sizes
// "min_size", "default_size", "max_size" (truncated toward zero), "shape" and "hitstyle" (a name or
// element-mode words). Children: `script` (named, with includes), `dock_point`, `imagestyle` (the
// window's own styles: "background" and "stateN" are its background and state images) and the
// child windows, which the interface definition reads.
//
// State images are numbered from 0 to kZmlMaxStateImages - 1; a "state" name with a larger number
// is kept as a plain style (a button has a handful of states, and the number sizes an array).
//
// Threading and ownership: IZmlWindowDefinition.h.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/foundation/QorObject.h"
#include "zml/markup/IZmlWindowDefinition.h"
#include "zml/markup/ZmlGeometry.h"

class IZmlInterfaceDefinition;
class IZmlShape;
class IZmlHitStyle;

inline constexpr int32_t kZmlMaxStateImages = 256;

// The flag bits a window element sets.
enum ZmlDefinitionFlag : uint32_t {
  kZmlDefTransparent = 0x1,
  kZmlDefMinSize = 0x2,
  kZmlDefDefaultSize = 0x4,
  kZmlDefMaxSize = 0x8,
  kZmlDefBelowParent = 0x10,
  kZmlDefPopup = 0x20,
  kZmlDefPopout = 0x40,
  kZmlDefDragMin = 0x80,
  kZmlDefDragMax = 0x100,
  kZmlDefHidden = 0x200,
};

class ZmlWindowDefinition final : public QorObject<ZmlWindowDefinition, IZmlWindowDefinition> {
 public:
  static constexpr Face kFaces[] = {Face::None()};

  // Reads the window element (not its child windows); false, reported on the element, when its
  // window type is found nowhere ("Unknown WindowType: \"...\""). The window's own styles are
  // copies of its `imagestyle` children: of those already parsed when given (the interface's
  // window-tree load reads each of them once, for its tables), else parsed here.
  bool Parse(IZmlInterfaceDefinition* definition, IXmlElement* element,
             const std::vector<IZmlImageStyle*>* parsedStyles = nullptr);
  uint32_t Flags() const { return m_flags; }

  bool DrawStateImages(const TRect* rect, ISurface* target, const ZmlStateWeights* weights, bool force, double factor,
                       const ZmlDrawState* state) override;
  bool GetShapeRegion(const TRect* rect, IRegion* target) override;
  uint32_t HitTest(const TRect* rect, const TPoint* point) override;
  bool GetSize(TPoint* out, int32_t kind) override;
  bool GetDragLimit(int32_t kind, TPoint* offset, TPointF* fraction) override;
  bool IsTransparent() override { return (m_flags & kZmlDefTransparent) != 0; }
  bool IsHidden() override { return (m_flags & kZmlDefHidden) != 0; }
  bool IsBelowParent() override { return (m_flags & kZmlDefBelowParent) != 0; }
  bool IsPopup() override { return (m_flags & kZmlDefPopup) != 0; }
  bool IsPopout() override { return (m_flags & kZmlDefPopout) != 0; }
  uint32_t GetWindowFlags() override;
  Guid GetType() override { return m_type; }
  TString<unsigned short>& GetName(TString<unsigned short>& out) override;
  TRect* GetOffsetRect(TRect* out) override;
  TRectF* GetAlignment(TRectF* out) override;
  void Reserved() override {}
  IXmlElement* GetPropertyElement() override { return m_property; }
  int32_t GetScriptCount() override { return m_scripts.Count(); }
  const ZmlScriptEntry* GetScript(int32_t index) override;
  const unsigned short* GetHoverHint() override { return m_hoverHint.Chars(); }
  int32_t GetDockPoints(TArray<IPlacement*>* out, bool masters) override;
  int32_t CountImageStyles(const unsigned short* pattern) override;
  bool FindImageStyle(const unsigned short* name, IZmlImageStyle** out) override;
  uint32_t GetExtraHitFlags() override { return m_extraHitFlags; }
  void SetExtraHitFlags(uint32_t flags) override { m_extraHitFlags = flags; }
  void SetImageStyle(const unsigned short* name, IZmlImageStyle* style) override;
  bool HasNoImages(bool checkStates) override;

 private:
  friend QorObject;
  ~ZmlWindowDefinition();

  void ReadProperty(IZmlInterfaceDefinition* definition, IXmlElement* element);
  void ReadChildren(IZmlInterfaceDefinition* definition, IXmlElement* element,
                    const std::vector<IZmlImageStyle*>* parsedStyles);
  void ReadShapeAndHitStyle(IZmlInterfaceDefinition* definition, IXmlElement* element);
  void ReadSizes(IZmlInterfaceDefinition* definition, IXmlElement* element);
  void RemoveImageStyle(const unsigned short* name);

  ZmlPlacement m_placement;
  Guid m_type{};
  TString<unsigned short> m_name;
  TString<unsigned short> m_hoverHint;
  uint32_t m_flags = 0;
  TPoint m_minSize{0, 0}, m_defaultSize{0, 0}, m_maxSize{0, 0};
  TArray<IZmlImageStyle*> m_styles;  // counted
  IZmlImageStyle* m_background = nullptr;  // one of m_styles
  TArray<IZmlImageStyle*> m_states;        // entries are m_styles' or null
  IZmlShape* m_shape = nullptr;            // counted
  IZmlHitStyle* m_hitStyle = nullptr;      // counted
  IXmlElement* m_property = nullptr;       // counted
  TArray<ZmlScriptEntry> m_scripts;
  TArray<IPlacement*> m_masters;  // counted
  TArray<IPlacement*> m_slaves;   // counted
  uint32_t m_extraHitFlags = 0;
  ZmlRelativePoint m_dragMin, m_dragMax;
};
