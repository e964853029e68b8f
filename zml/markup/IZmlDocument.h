// IZmlDocument: one loaded markup file. A markup file is an XML document whose top level holds
// the processing instruction <?zml version="0.5"?> and the element `zml`, whose `interface`
// children each describe one interface (its windows, styles, fonts, named values, window types and
// scripts). Loading checks the version and makes one interface definition per `interface` element,
// in file order, without reading their content yet; callers pick a definition by index or by its
// unique name and let it create windows. Made by the markup module:
// QCreateInstance(CLSID_ZmlModule, CLSID_ZmlDocument, &out, nullptr).
//
// The file is parsed with the XML service's preprocessor, whose include directives read further
// entries of the same package.
//
// Threading: no lock of its own: a caller loads, queries and unloads a document from one thread at
// a time. Its interface definitions read their content on the thread that first asks.
//
// Ownership: counted. Out definitions are replaced (the new one counted for the caller, the old one
// released). Definitions may outlive the document: one still held elsewhere at Unload is made to
// read everything first and then detached from the XML document.
//
// Answers: QueryInterface answers -15 for every ID. Slots after the three IQorObject slots:
//   3 Load(source, archive, defaults, error text or null, parent or null)
//        0 with at least one interface; -9 without archive or language, when already loaded, when
//        the XML service is missing, or when the file holds no interface; the parser's code for an
//        XML error (its message, formatted with the line and the source's name, in the error text);
//        -1 with "Not an ZML Document!" (no `zml` element) or "Bad ZML version". The parent becomes
//        the including definition of every interface of the document. The console log (level 2)
//        gets "Loaded ZML File: \"<name>\"\n    <n> interface(s) found\n".
//   4 LoadFromPackage(archive, entry name, defaults, error text or null, parent or null)
//        Load over the entry's bytes, named "<archive name>\<entry>"; -9 without archive, entry or
//        language; -17 (kErrResourceUnavailable) for a missing or empty entry
//   5 Unload()                 0
//   6 GetInterfaceCount()      0 while not loaded
//   7 GetInterface(index, out) 0; -5 when not loaded or past the end
//   8 FindInterface(unique name, out)  0 for the first whose "unique_name" equals (with case); -5
#pragma once

#include "framework/IQorObject.h"
#include "framework/foundation/TString.h"

class TFile;
class IArchiveSource;
class IZmlInterfaceDefinition;
struct ParseOptions;

// {190917E6-4FA5-4751-9FD5-786326BAD9BE}
inline constexpr Guid CLSID_ZmlDocument = {
    0x190917E6, 0x4FA5, 0x4751, {0x9F, 0xD5, 0x78, 0x63, 0x26, 0xBA, 0xD9, 0xBE}};

class IZmlDocument : public IQorObject {
 public:
  virtual int Load(TFile* source, IArchiveSource* archive, const ParseOptions* defaults,
                   TString<unsigned short>* errorText, IZmlInterfaceDefinition* parent) = 0;
  virtual int LoadFromPackage(IArchiveSource* archive, const char* entryName, const ParseOptions* defaults,
                              TString<unsigned short>* errorText, IZmlInterfaceDefinition* parent) = 0;
  virtual int Unload() = 0;
  virtual int GetInterfaceCount() = 0;
  virtual int GetInterface(int index, IZmlInterfaceDefinition** out) = 0;
  virtual int FindInterface(const unsigned short* uniqueName, IZmlInterfaceDefinition** out) = 0;

 protected:
  ~IZmlDocument() = default;
};
