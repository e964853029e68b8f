/*
 * Checks the bridge that lets the XML parser fetch included documents from an archive. A source is
 * given an archive through SetArchive, and the parser calls back into it through IncludeFace while
 * Parse runs. One test calls ReadInclude directly for its error answers, the other goes the whole
 * way from a zip on disk to an element tree.
 */
#include "ioworks/archives/ArchiveIncludeSource.h"

#include <gtest/gtest.h>

#include "ioworks/archives/AutoArchive.h"
#include "ioworks/archives/MemoryArchive.h"
#include "testsupport/ArchiveFixtures.h"
#include "ioworks/xml/XmlDocument.h"
#include "testsupport/TestSupport.h"

namespace {

// Takes one reference on construction and gives it back on destruction, so an ASSERT that returns
// early still releases the object.
template <typename T>
struct Held {
  Held() : p(new T) { p->AddRef(); }
  ~Held() { p->Release(); }
  T* operator->() { return p; }
  T* p;
};

TEST(ArchiveIncludeSource, AnswersWithoutArchiveAndForEmptyOrMissingEntries) {
  Held<ArchiveIncludeSource> source;
  void* buffer = nullptr;
  int64_t size = 0;
  EXPECT_EQ(kErrInvalidParameter, source->ReadInclude(nullptr, &buffer, &size));
  EXPECT_EQ(kErrNotInitialized, source->ReadInclude(W(u"a.xml"), &buffer, &size));
  source->SetArchive(nullptr);
  EXPECT_EQ(kErrNotInitialized, source->ReadInclude(W(u"a.xml"), &buffer, &size));

  Held<MemoryArchive> archive;
  // A zero-length entry is accepted by the archive, yet ReadInclude reports it as not found, just
  // like a missing name.
  ASSERT_TRUE(archive->AddEntry("", 0, "empty.xml", true));
  ASSERT_TRUE(archive->AddEntry("<x/>", 4, "x.xml", true));
  // These bytes are U+20AC in UTF-8, so the wide name asked for below matches only if it is
  // converted to UTF-8 for the lookup.
  ASSERT_TRUE(archive->AddEntry("<y/>", 4, "\xE2\x82\xAC.xml", true));
  source->SetArchive(archive.p);
  EXPECT_EQ(kErrNotFound, source->ReadInclude(W(u"empty.xml"), &buffer, &size));
  EXPECT_EQ(kErrNotFound, source->ReadInclude(W(u"missing.xml"), &buffer, &size));
  EXPECT_EQ(kErrNotFound, source->ReadInclude(W(u"\u0100.xml"), &buffer, &size));  // another name, not a narrowed twin
  ASSERT_EQ(0, source->ReadInclude(W(u"\u20AC.xml"), &buffer, &size));
  EXPECT_EQ(4, size);
  source->FreeInclude(W(u"\u20AC.xml"), buffer, size);
}

// A document of a zip package that includes another entry of the package.
TEST(ArchiveIncludeSource, DocumentIncludesEntriesOfAZipPackage) {
  testsupport::ScopedTempDir dir;
  std::string zip = dir / "skin.zip";
  ASSERT_TRUE(archivefixtures::WriteZip(zip, {{"index.zml", "<r><?include part.xml?></r>", true},
                                              {"part.xml", "<part name=\"inner\">text</part>", true}}));
  Held<AutoArchive> archive;
  ASSERT_TRUE(archive->OpenA(zip.c_str()));
  Held<ArchiveIncludeSource> source;
  source->SetArchive(archive.p);

  void* index = nullptr;
  uint64_t size = archive->ReadEntry("index.zml", &index);
  ASSERT_GT(size, 0u);
  Held<XmlDocument> doc;
  int line = 0;
  int rc = doc->Parse(static_cast<const char*>(index), size, &line, source->IncludeFace());
  // The raw bytes go back before the tree is inspected, so the document must not point into them.
  archive->FreeBuffer(index);
  ASSERT_EQ(0, rc) << "line " << line;
  IXmlElement* r = doc->GetRoot()->FindChildNamed("r", 0, kXmlElement);
  ASSERT_NE(nullptr, r);
  IXmlElement* part = r->FindChildNamed("part", 0, kXmlElement);
  ASSERT_NE(nullptr, part);
  TString<unsigned short> name;
  part->GetAttribute(name, "name", nullptr, false);
  EXPECT_TRUE(name.Equals(W(u"inner")));
}

}  // namespace
