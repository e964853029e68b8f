// ZmlDocument: one loaded markup file, behind IZmlDocument.h.
//
// The version instruction is <?zml version="0.5"?>: its text split at "=" ("#" starts a comment;
// blanks, tabs, double quotes, CR and LF trimmed), the first token "version" in any case and the
// second a number equal to 0.5 (".5", "0.50" and "0.5beta" read so; a "0x" number never does).
// Each `interface` element becomes a definition (ZML_IfaceDefObj.h) with its attributes
// "cosmetic_name", "unique_name", "author", "url" (kept as "author_url"), "url_title"
// ("author_url_title") and "comments", the source's name as "resource_name", its first `exports`
// child, and the language chosen from its "languages" list: the caller's language when the list
// holds it (any case, kept as the caller wrote it), else "default_language", else the list's first
// entry; without a list the caller's language.
//
// Threading and ownership: IZmlDocument.h.
#pragma once

#include <vector>

#include "framework/foundation/QorObject.h"
#include "zml/markup/IZmlDocument.h"

class IXmlDocument;
class IXmlElement;
class ZML_IfaceDefObj;

class ZmlDocument final : public QorObject<ZmlDocument, IZmlDocument> {
 public:
  static constexpr Face kFaces[] = {Face::None()};

  int Load(TFile* source, IArchiveSource* archive, const ParseOptions* defaults, TString<unsigned short>* errorText,
           IZmlInterfaceDefinition* parent) override;
  int LoadFromPackage(IArchiveSource* archive, const char* entryName, const ParseOptions* defaults,
                      TString<unsigned short>* errorText, IZmlInterfaceDefinition* parent) override;
  int Unload() override;
  int GetInterfaceCount() override;
  int GetInterface(int index, IZmlInterfaceDefinition** out) override;
  int FindInterface(const unsigned short* uniqueName, IZmlInterfaceDefinition** out) override;

 private:
  friend QorObject;
  ~ZmlDocument();

  ZML_IfaceDefObj* MakeDefinition(IXmlElement* element, const TString<unsigned short>& sourceName,
                                  IArchiveSource* archive, const ParseOptions& defaults,
                                  IZmlInterfaceDefinition* parent);

  bool m_loaded = false;
  std::vector<ZML_IfaceDefObj*> m_interfaces;  // counted
  IArchiveSource* m_archive = nullptr;         // counted
  IXmlDocument* m_xml = nullptr;               // counted
};

// Whether the text of a "zml" instruction names version 0.5.
bool ZmlVersionAccepted(const unsigned short* text);
