/*
 * Carries XML documents between byte strings and XmlDocument through a TFile in memory, and turns
 * trees into text that tests can compare. Load reads straight from the caller's bytes, while Save
 * starts from a one-byte heap block that GrowBlock enlarges as the file grows. Dump prints the
 * element fields directly, so two trees give equal strings only if types, names, texts, lines,
 * offsets and attributes agree.
 */
#include "ioworks/xml/tests/XmlTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "ioworks/tests/FrameworkEnvironment.h"

namespace xmltest {
namespace {

// A size of 0 is raised to 1 because realloc with 0 may free the block and return null. On failure
// *block is untouched and still valid.
bool GrowBlock(void** block, uint64_t, uint64_t newSize) {
  void* p = std::realloc(*block, newSize ? newSize : 1);
  if (!p) return false;
  *block = p;
  return true;
}

void DumpNode(XmlElement* n, int depth, std::ostringstream& out) {
  out << std::string(static_cast<size_t>(depth) * 2, ' ') << n->m_type << " [" << n->m_name.Chars() << "] "
      << (n->m_text.Data() ? "\"" + Narrow(n->m_text) + "\"" : std::string("null")) << " @" << n->m_lines[0] << ","
      << n->m_lines[1] << "," << n->m_lines[2] << " off " << n->m_textOffset;
  for (XmlAttribute* a = n->m_attributeHead; a; a = a->next)
    out << " " << a->name.Chars() << "=" << (a->value.Data() ? "\"" + Narrow(a->value) + "\"" : "null") << "@"
        << a->line;
  out << "\n";
  for (XmlElement* c = n->m_childHead; c; c = c->m_next) DumpNode(c, depth + 1, out);
}

}  // namespace

int Load(XmlDocument* doc, const std::string& bytes, int* line, IXmlIncludeSource* source) {
  // Gives an empty document a real address to go with its length of 0.
  static char empty = 0;
  TFile file;
  void* block = bytes.empty() ? &empty : const_cast<char*>(bytes.data());
  if (!file.OpenMemory(block, bytes.size(), false, W(u"test.xml"), nullptr)) return 1;
  return doc->Load(&file, line, source);
}

std::string Save(XmlDocument* doc, XmlEncoding encoding, uint32_t flags, int64_t* result) {
  // The file grows the block through GrowBlock; its current address is what
  // LockData answers in memory mode.
  void* block = std::malloc(1);
  std::string bytes;
  TFile file;
  file.OpenMemory(block, 0, true, W(u"out.xml"), &GrowBlock);
  int64_t r = doc->Save(&file, encoding, flags);
  if (result) *result = r;
  uint64_t size = 0;
  file.Seek(0, TFile::kFromStart);
  const void* data = nullptr;
  if (file.GetSize(&size) && size && file.LockData(&data, &size)) {
    bytes.assign(static_cast<const char*>(data), size);
    // Growing may have moved the block away from malloc's address, so the current one is taken for
    // the free below. The bytes are copied out before that.
    block = const_cast<void*>(data);
  }
  file.Close();
  std::free(block);
  return bytes;
}

std::string Dump(IXmlElement* node) {
  std::ostringstream out;
  DumpNode(static_cast<XmlElement*>(node), 0, out);
  return out.str();
}

std::string Narrow(const TString<unsigned short>& s) {
  TString<char> n(s);
  return std::string(n.Chars(), static_cast<size_t>(n.Length()));
}

TString<unsigned short> Wide(const char* utf8) {
  TString<unsigned short> w;
  w.AssignA(utf8);
  return w;
}

std::string Utf16(const std::string& utf8, ByteOrder order) {
  const bool bigEndian = order == ByteOrder::kBigEndian;
  TString<unsigned short> w;
  w.AssignA(utf8.data(), static_cast<int>(utf8.size()));
  std::string out = bigEndian ? std::string("\xFE\xFF") : std::string("\xFF\xFE");
  // Works on 16-bit units, so a surrogate pair is written as two units, each in the chosen order:
  // U+00E9 becomes E9 00 in little-endian and 00 E9 in big-endian.
  for (int i = 0; i < w.Length(); ++i) {
    char lo = static_cast<char>(w[i] & 0xFF), hi = static_cast<char>(w[i] >> 8);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
  }
  return out;
}

std::string ReadFile(const std::string& path) {
  // Binary mode keeps CR LF pairs as they are. A file that cannot be opened gives an empty string,
  // which callers have to check for.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool IsXmlError(int code, int index) { return ErrorCodeIs(iotest::FrameworkRegistry(), code, index, "XML Parser"); }

}  // namespace xmltest
