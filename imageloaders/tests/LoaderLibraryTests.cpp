// The image loader library as its users meet it: its exports, registration and factories, the
// name test of the generic loaders, and surfaces loading images through the category's loaders,
// from files and from DAF and zip packages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/IQorLibrary.h"
#include "imageloaders/GenericLoader.h"
#include "imageloaders/tests/ImageTestSupport.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/archives/IArchive.h"
#include "platform/Module.h"
#include "testsupport/ArchiveFixtures.h"
#include "testsupport/JpegWriter.h"

namespace {

using imagetest::MemoryFile;

std::string Raw24(uint8_t r, uint8_t g, uint8_t b) { return std::string("RAW\x18\x01\x00\x01\x00", 8) + char(r) + char(g) + char(b); }

std::string Jpeg() {
  return testsupport::EncodeJpeg(std::vector<uint8_t>(4 * 2 * 3, 200), 4, 2, testsupport::JpegColour::kRgb, 100);
}

}  // namespace

using LoaderLibrary = imagetest::Bound;

TEST_F(LoaderLibrary, RegistrationAndFactories) {
  IQorLibrary* library = nullptr;
  ASSERT_TRUE(QorClient::GetLibrary(&library));
  int count = 0;
  ASSERT_EQ(0, library->GetAnalogCount(CATID_ImageLoaders, &count));
  ASSERT_EQ(2, count);
  Guid first{}, second{};
  TString<unsigned short> name;
  EXPECT_EQ(0, library->GetAnalog(CATID_ImageLoaders, 0, &first, &name));
  EXPECT_EQ("jpg loader", testsupport::Narrow(name));
  EXPECT_EQ(0, library->GetAnalog(CATID_ImageLoaders, 1, &second, &name));
  EXPECT_EQ("raw loader", testsupport::Narrow(name));
  EXPECT_TRUE(first == CLSID_JpegLoader);
  EXPECT_TRUE(second == CLSID_RawLoader);
  library->Release();

  // Loaders made through one factory are one object; its faces answer no interface.
  QorPtr<IImageLoader> a = imagetest::Make<IImageLoader>(CLSID_JpegLoader, IID_ImageLoader);
  QorPtr<IImageLoader> b = imagetest::Make<IImageLoader>(CLSID_JpegLoader, IID_ImageLoader);
  EXPECT_EQ(a.Get(), b.Get());
  void* out = &out;
  EXPECT_EQ(kErrUnknownType, a->QueryInterface(IID_ImageLoader, &out, true, nullptr));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(kErrUnknownType, QorClient::CreateInstance(CLSID_PsdLoader, IID_ImageLoader, &out, nullptr));
  EXPECT_EQ(kErrUnknownType, QorClient::CreateInstance(CLSID_RawLoader, IID_PsdImage, &out, nullptr));

  // The module's own QOFactory: an interface ID is not a class.
  platform::ModuleError error;
  void* module = platform::LoadModule(ZB_RASTIO_SO, &error);
  ASSERT_NE(nullptr, module);
  auto factory = reinterpret_cast<QOFactoryProc>(platform::FindSymbol(module, "QOFactory"));
  ASSERT_NE(nullptr, factory);
  IQorFactory* f = reinterpret_cast<IQorFactory*>(&out);
  EXPECT_EQ(kErrUnknownType, factory(IID_PsdImage, &f));
  EXPECT_EQ(nullptr, f);
  for (const Guid* clsid : {&CLSID_PsdLoader, &CLSID_JpegLoader, &CLSID_RawLoader}) {
    ASSERT_EQ(kOk, factory(*clsid, &f));
    EXPECT_EQ(kErrUnknownType, f->QueryInterface(IID_ImageLoader, &out, true, nullptr));
    EXPECT_EQ(0, f->Release());
  }
  platform::FreeModule(module);
}

TEST(LoaderNames, LoweredNameContainsTheText) {
  struct Case {
    const char* name;
    bool jpeg, raw;
  } cases[] = {
      {"X.JPG", true, false},       {"photo.jpeg", true, false}, {"a.JpEg.bak", true, false},
      {"skins/RAW/a.bin", false, true}, {"drawing.raw", false, true}, {"raw.jpg", true, true},
      {"picture.png", false, false}, {"", false, false},          {nullptr, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.jpeg, NameSelectsLoader(c.name, kJpegLoaderKind)) << (c.name ? c.name : "null");
    EXPECT_EQ(c.raw, NameSelectsLoader(c.name, kRawLoaderKind)) << (c.name ? c.name : "null");
  }
}

// A loader that does not act touches nothing; one that acts on content it cannot read answers false.
TEST_F(LoaderLibrary, LoadImageAsksTheLoadersInCategoryOrder) {
  QorPtr<ISurface> s = imagetest::NewSurface();
  struct Case {
    const char* name;
    std::string content;
    bool loads;
    uint32_t first;  // the first pixel
  } cases[] = {
      {"X.JPG", Jpeg(), true, 0},
      {"cover.jpeg", Jpeg(), true, 0},
      {"skins/Raw/tile", Raw24(1, 2, 3), true, 0xFF010203},
      {"raw.jpg", Jpeg(), true, 0},              // the JPEG loader, first in the category, takes it
      {"raw.jpg", Raw24(4, 5, 6), true, 0xFF040506},  // it fails, and the raw loader is asked
      {"raw.bin", Jpeg(), false, 0},
      {"image.png", Raw24(1, 2, 3), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(s->CreateSized(2, 2, false));
    s->Clear(0x11111111);
    MemoryFile file(c.content);
    EXPECT_EQ(c.loads, s->LoadImage(&file.file, c.name));
    const imagetest::Image got = imagetest::Read(s.Get());
    if (!c.loads) {
      EXPECT_EQ(std::vector<uint32_t>(4, 0x11111111), got.pixels);
      continue;
    }
    if (c.first)
      EXPECT_EQ(c.first, got.pixels[0]);
    else
      EXPECT_EQ(4, got.width);  // the JPEG's size
  }
  EXPECT_FALSE(s->LoadImage(nullptr, "a.raw"));
}

TEST_F(LoaderLibrary, LoadImageFromDafAndZipPackages) {
  testsupport::ScopedTempDir dir;
  const std::vector<archivefixtures::FixtureEntry> entries = {
      {"images/X.JPG", Jpeg(), false},
      {"images/tile.raw", Raw24(7, 8, 9), true},
      {"images/empty.raw", "", false},
  };
  const std::string daf = dir / "skin.daf", zip = dir / "skin.zip";
  ASSERT_TRUE(archivefixtures::PackDaf(daf, 2, false, entries, dir.dir));
  ASSERT_TRUE(archivefixtures::WriteZip(zip, entries));
  for (const std::string& path : {daf, zip}) {
    SCOPED_TRACE(path);
    QorPtr<IArchive> archive = imagetest::Make<IArchive>(CLSID_IoWorksModule, IID_Archive);
    ASSERT_TRUE(archive->OpenA(path.c_str()));
    QorPtr<ISurface> s = imagetest::NewSurface();
    EXPECT_TRUE(s->LoadImageFromFile(archive.Get(), "images/X.JPG", "X.JPG"));
    EXPECT_EQ(4, imagetest::Read(s.Get()).width);
    EXPECT_TRUE(s->LoadImageFromFile(archive.Get(), "images/tile.raw", "raw"));
    EXPECT_EQ(std::vector<uint32_t>{0xFF070809}, imagetest::Read(s.Get()).pixels);
    // The part name picks the loader, whatever the entry is called.
    EXPECT_TRUE(s->LoadImageFromFile(archive.Get(), "images/X.JPG", ".jpeg"));
    EXPECT_FALSE(s->LoadImageFromFile(archive.Get(), "images/X.JPG", "raw"));
    EXPECT_FALSE(s->LoadImageFromFile(archive.Get(), "images/missing.raw", "raw"));
    EXPECT_FALSE(s->LoadImageFromFile(archive.Get(), "images/empty.raw", "raw"));
    EXPECT_FALSE(s->LoadImageFromFile(nullptr, "images/tile.raw", "raw"));
  }
}
