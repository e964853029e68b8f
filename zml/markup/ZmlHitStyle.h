// ZmlHitStyle: a `hitstyle` element of an interface, behind IZmlHitStyle.h:
//
//   <hitstyle name="frame" default_hitcode="DRAG">
//     <hitcode shape="corner" type="BOTTOMRIGHT"/>
//     <hitcode type="NONE"><shape><shape_ellipse offset="4,4,-4,-4"/></shape></hitcode>
//   </hitstyle>
//
// "default_hitcode" and each "type" are element-mode words; an entry's shape is the named one or
// the `shape` element inside it. The interface definition also hands out hit styles that are only
// a code (a hit-style name that reads as element-mode words).
//
// Threading and ownership: IZmlHitStyle.h.
#pragma once

#include "framework/foundation/QorObject.h"
#include "framework/foundation/TArray.h"
#include "zml/markup/IZmlHitStyle.h"

class IXmlElement;
class IZmlInterfaceDefinition;
class IZmlShape;

class ZmlHitStyle final : public QorObject<ZmlHitStyle, IZmlHitStyle> {
 public:
  static constexpr Face kFaces[] = {Face::None()};

  ZmlHitStyle() = default;
  // A style of one code and no entries.
  explicit ZmlHitStyle(uint32_t code) : m_default(code) {}

  // Fills the style from a `hitstyle` element; always true.
  bool Parse(IZmlInterfaceDefinition* definition, IXmlElement* element);

  TString<unsigned short>& GetName(TString<unsigned short>& out) override;
  uint32_t HitTest(const TRect* rect, const TPoint* point) override;

 private:
  friend QorObject;
  ~ZmlHitStyle();

  struct Entry {
    IZmlShape* shape;  // counted
    uint32_t code;
  };

  uint32_t m_default = 0;
  TString<unsigned short> m_name;
  TArray<Entry> m_entries;
};
