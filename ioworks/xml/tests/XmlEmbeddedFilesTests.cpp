// Every markup document compiled into a library (zb_embed) parses with the
// system's own parser, so a broken settings page fails the build's tests
// instead of the first user who opens it.
#include <gtest/gtest.h>

#include <string>

#include "ioworks/xml/tests/XmlTestSupport.h"
#include "zb_embedded_files.h"

namespace {

using xmltest::Doc;

TEST(XmlEmbeddedFiles, EveryCompiledDocumentParses) {
  for (const char* const* path = kEmbeddedFiles; *path; ++path) {
    if (!**path) continue;  // the one empty entry of a build that embeds nothing
    const std::string bytes = xmltest::ReadFile(*path);
    ASSERT_FALSE(bytes.empty()) << *path;
    Doc doc;
    int line = 0;
    EXPECT_EQ(0, xmltest::Load(doc.doc, bytes, &line)) << *path << ", line " << line;
    EXPECT_NE(nullptr, doc->GetRoot()->GetChild(0, kXmlElement)) << *path << " holds no element";
  }
}

}  // namespace
