// Shared helpers of the XML tests: documents loaded from and saved to byte
// strings, a dump of a tree for comparisons, and the "XML Parser" code check
// (the framework is bound for the run: ioworks/tests/FrameworkEnvironment.h).
#pragma once

#include <string>

#include "ioworks/xml/XmlDocument.h"

namespace xmltest {

// A counted document, released at the end of the scope.
struct Doc {
  Doc() : doc(new XmlDocument) { doc->AddRef(); }
  ~Doc() { doc->Release(); }
  Doc(const Doc&) = delete;
  Doc& operator=(const Doc&) = delete;
  XmlDocument* operator->() const { return doc; }
  XmlElement& Root() const { return doc->Root(); }
  XmlDocument* doc;
};

// Load of the bytes through a memory TFile.
int Load(XmlDocument* doc, const std::string& bytes, int* line = nullptr, IXmlIncludeSource* source = nullptr);
// Save into a growing memory TFile; *result (may be null) gets Save's answer.
std::string Save(XmlDocument* doc, XmlEncoding encoding, uint32_t flags, int64_t* result = nullptr);
// Every node, attribute and line of the tree, one line per node.
std::string Dump(IXmlElement* node);
std::string Narrow(const TString<unsigned short>& s);
TString<unsigned short> Wide(const char* utf8);
// The 16-bit forms of an 8-bit (UTF-8) document, with their marks.
enum class ByteOrder { kLittleEndian, kBigEndian };
std::string Utf16(const std::string& utf8, ByteOrder order);
std::string ReadFile(const std::string& path);

// True when code is the index-th entry of "XML Parser".
bool IsXmlError(int code, int index);

}  // namespace xmltest
