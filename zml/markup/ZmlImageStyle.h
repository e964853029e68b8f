// ZmlImageStyle: an `imagestyle` element of an interface, behind IZmlImageStyle.h:
//
//   <imagestyle name="background" transparent="false">
//     <color_fill color="#202020"/>
//     <raster source="skin.psd|frame" fillmode="resize" inner_rect="..." outer_rect="..."/>
//     <text color="#E0E0E0" font_style="title" justification="h_center v_center">Zimbrel</text>
//     <include source="glow"/>
//   </imagestyle>
//
// Children are drawing elements (ZmlDrawingElement.h) in drawing order; "include" appends the
// elements of the style its "source" names; a child whose "language" attribute does not list the
// interface's language is left out, as is a child that does not parse (reported).
//
// Threading and ownership: IZmlImageStyle.h.
#pragma once

#include "framework/foundation/QorObject.h"
#include "zml/markup/IZmlImageStyle.h"

class IXmlElement;
class IZmlInterfaceDefinition;

class ZmlImageStyle final : public QorObject<ZmlImageStyle, IZmlImageStyle> {
 public:
  static constexpr Face kFaces[] = {Face::None()};

  // Fills the style from an `imagestyle` element (a style without a name takes "name", default
  // "_unnamed_"); always true.
  bool Parse(IZmlInterfaceDefinition* definition, IXmlElement* element);

  int32_t Reserved() override { return -1; }
  bool Draw(const TRect* rect, ISurface* surface, uint32_t states, const ZmlDrawState* state,
            float blendPosition) override;
  bool IsTransparent() override { return m_transparent; }
  TString<unsigned short>& GetName(TString<unsigned short>& out) override;
  void SetName(const unsigned short* name) override { m_name = TString<unsigned short>(name); }
  void CopyFrom(IZmlImageStyle* other) override;
  int32_t GetElements(TArray<IZmlDrawingElement*>* out) override;
  int32_t CountElements(uint32_t states) override;

 private:
  friend QorObject;
  ~ZmlImageStyle();
  void Append(IZmlDrawingElement* element);
  void ReleaseElements();

  bool m_transparent = false;
  TString<unsigned short> m_name;
  TArray<IZmlDrawingElement*> m_elements;  // counted
};
