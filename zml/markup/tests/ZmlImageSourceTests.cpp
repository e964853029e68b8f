// Image sources against PSD files and images authored by the tests into folder packages: layers by
// name with their rectangles, pixels, blend modes and opacities, the composite, other images, and
// the process's PSD cache (one parse for many layers, freed when nobody uses it, safe on two
// threads).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "imageloaders/IPsdImage.h"
#include "ioworks/archives/IMultiArchive.h"
#include "testsupport/JpegWriter.h"
#include "zml/markup/ImageSourceCache.h"
#include "zml/markup/ZmlImageSource.h"
#include "zml/markup/tests/MarkupTestBed.h"

namespace {

using markuptest::AuthorPsd;
using markuptest::Layer;
using markuptest::LayerPixel;
using markuptest::Markup;
using markuptest::N;
using markuptest::Pixels;
using markuptest::U;

std::string Framed(int line, const std::string& message) {
  return "\tError in tag <e> on line (" + std::to_string(line) + "):\n\t" + message + "\n";
}

class ZmlImageSources : public markuptest::MarkupSuite {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_markup.Loaded());
    m_package.Write("skin.psd",
                    AuthorPsd(120, 90,
                              {Layer("button", 10, 20, 6, 4), Layer("mullayer", 0, 0, 2, 2, "mul "),
                               Layer("huelayer", 0, 0, 2, 2, "hue "), Layer("dissolving", 0, 0, 2, 2, "diss"),
                               Layer("faded", 1, 1, 2, 2, "norm", 128)}));
    m_package.Write("CAPS.PSD", AuthorPsd(8, 8, {Layer("x", 1, 2, 3, 4)}));
    const std::vector<uint8_t> rgb(7 * 5 * 3, 128);
    m_package.Write("logo.jpg", testsupport::EncodeJpeg(rgb, 7, 5, testsupport::JpegColour::kRgb, 90));
    m_archive = m_package.Open();
    ASSERT_TRUE(m_archive);
  }

  // A query on element e (line 1 of its markup), reporting.
  template <class Out>
  bool Query(const char16_t* text, Out* out, ImageSourceQuery query) {
    return ZmlLoadImageSource(W(text), m_archive.Get(), E(), out, query, ZmlReport::kReport);
  }
  IXmlElement* E() { return m_markup.Find("e"); }

  Markup m_markup{"<e/>"};
  markuptest::FolderPackage m_package;
  QorPtr<IArchive> m_archive;
};

// A layer's rectangle is its bounds, its surface its pixels, its blend mode that of its key and its
// opacity its byte / 255; the composite is the document's size. What a source cannot give is
// reported with the reader's own texts.
TEST_F(ZmlImageSources, LayersAnswerTheirBoundsPixelsBlendModesAndOpacities) {
  ZmlErrorCollector collector;
  TRect rect{};
  ASSERT_TRUE(Query(u"skin.psd|button", &rect, ImageSourceQuery::kRect));
  EXPECT_EQ(10, rect.left);
  EXPECT_EQ(20, rect.top);
  EXPECT_EQ(16, rect.right);
  EXPECT_EQ(24, rect.bottom);

  QorPtr<ISurface> image;
  ASSERT_TRUE(Query(u"skin.psd|button", reinterpret_cast<ISurface**>(image.Out()), ImageSourceQuery::kImage));
  int w = 0, h = 0;
  const std::vector<uint32_t> pixels = Pixels(image.Get(), &w, &h);
  ASSERT_EQ(6, w);
  ASSERT_EQ(4, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) EXPECT_EQ(LayerPixel(x, y), pixels[size_t(y * w + x)]) << x << "," << y;

  BlendMode mode = 0;
  EXPECT_TRUE(Query(u"skin.psd|mullayer", &mode, ImageSourceQuery::kBlendMode));
  EXPECT_EQ(MakeBlendMode(0x1150F, 0x100), mode);
  EXPECT_TRUE(Query(u"skin.psd|dissolving", &mode, ImageSourceQuery::kBlendMode));
  EXPECT_EQ(MakeBlendMode(0x1000F, 0x400), mode);
  double opacity = 0;
  EXPECT_TRUE(Query(u"skin.psd|faded", &opacity, ImageSourceQuery::kOpacity));
  EXPECT_DOUBLE_EQ(128 / 255.0, opacity);
  // The layer name stops at a blank: "button 2" is the layer "button".
  EXPECT_TRUE(Query(u"skin.psd|button 2", &rect, ImageSourceQuery::kRect));
  EXPECT_EQ(10, rect.left);
  // ".psd" is found in any case; the entry keeps its name as written.
  EXPECT_TRUE(Query(u"CAPS.PSD|x", &rect, ImageSourceQuery::kRect));
  EXPECT_EQ(4, rect.right);
  // The composite: the document's size, its merged pixels.
  EXPECT_TRUE(Query(u"skin.psd", &rect, ImageSourceQuery::kRect));
  EXPECT_EQ(120, rect.right);
  EXPECT_EQ(90, rect.bottom);
  ASSERT_TRUE(Query(u"skin.psd", reinterpret_cast<ISurface**>(image.Out()), ImageSourceQuery::kImage));
  EXPECT_EQ(0xFF3C3D3Eu, Pixels(image.Get(), &w, &h).at(0));
  EXPECT_EQ(120, w);
  EXPECT_EQ("", N(ZmlErrorCollector::Text()));

  mode = 0x77;
  EXPECT_FALSE(Query(u"skin.psd|huelayer", &mode, ImageSourceQuery::kBlendMode));
  EXPECT_EQ(0x77u, mode) << "a failure leaves the caller's value";
  EXPECT_FALSE(Query(u"skin.psd", &mode, ImageSourceQuery::kBlendMode));
  EXPECT_FALSE(Query(u"skin.psd", &opacity, ImageSourceQuery::kOpacity));
  EXPECT_FALSE(Query(u"skin.psd|nolayer", &rect, ImageSourceQuery::kRect));
  EXPECT_EQ(Framed(1, "blendmode for PSD layer: \"skin.psd|huelayer\" is not supported.") +
                Framed(1, "Background layers do not have blendmodes.") +
                Framed(1, "Background layers do not have opacity.") +
                Framed(1,
                       "Could not find layer \"nolayer\" in \"skin.psd\"\nPSD image type requires a valid/existing "
                       "layer name.\n"),
            N(ZmlErrorCollector::Text()));
}

// Other images are read whole: an image and its size, no blend mode or opacity; an entry the
// package lacks, or one outside it, is no image.
TEST_F(ZmlImageSources, OtherImagesAreReadWholeAndOnlyFromThePackage) {
  ZmlErrorCollector collector;
  QorPtr<ISurface> image;
  ASSERT_TRUE(Query(u"logo.jpg", reinterpret_cast<ISurface**>(image.Out()), ImageSourceQuery::kImage));
  TRect rect{};
  ASSERT_TRUE(Query(u"res://logo.jpg", &rect, ImageSourceQuery::kRect));
  EXPECT_EQ(7, rect.right);
  EXPECT_EQ(5, rect.bottom);
  EXPECT_EQ("", N(ZmlErrorCollector::Text()));
  BlendMode mode = 0;
  EXPECT_FALSE(Query(u"logo.jpg", &mode, ImageSourceQuery::kBlendMode));
  EXPECT_FALSE(Query(u"nothing.png", &rect, ImageSourceQuery::kRect));
  EXPECT_FALSE(Query(u"res://", &rect, ImageSourceQuery::kRect));
  EXPECT_EQ(Framed(1, "blendmode not supported for given image type: \"logo.jpg\"") +
                Framed(1, "source=\"logo.jpg\"\nRaster image \"logo.jpg\" is not supported\n") +
                Framed(1, "source=\"nothing.png\"\nRaster image \"nothing.png\" is not supported\n") +
                Framed(1, "source=\"res://\"\nRaster image \"res://\" is not supported\n"),
            N(ZmlErrorCollector::Text()));

  // A PSD file beside the package folder, named with "..": the package refuses the name.
  testsupport::ScopedTempDir outer;
  testsupport::WriteFileBytes(outer.dir + "/outside.psd", AuthorPsd(8, 8, {Layer("x", 0, 0, 2, 2)}));
  testsupport::WriteFileBytes(outer.dir + "/outside.jpg",
                              testsupport::EncodeJpeg({1, 2, 3}, 1, 1, testsupport::JpegColour::kRgb, 90));
  ::mkdir((outer.dir + "/pkg").c_str(), 0700);
  QorPtr<IArchive> inner = markuptest::Make<IArchive>(CLSID_IoWorksModule, IID_Archive);
  ASSERT_TRUE(inner && inner->OpenA((outer.dir + "/pkg").c_str()));
  ZmlErrorCollector nested;  // writes into the outer collection
  const std::string before = N(ZmlErrorCollector::Text());
  EXPECT_FALSE(ZmlLoadImageRect(W(u"../outside.psd|x"), inner.Get(), E(), &rect, ZmlReport::kReport));
  EXPECT_FALSE(ZmlLoadImageRect(W(u"../outside.jpg"), inner.Get(), E(), &rect, ZmlReport::kSilent));
  EXPECT_EQ(before + Framed(1, "Resource \"../outside.psd\" of source \"../outside.psd\" was not found in package \n") +
                Framed(1, "Could not load \"../outside.psd\". \n"),
            N(ZmlErrorCollector::Text()));
}

// The cache: fifty layers of one file are read from one parse; the same entry with and without
// "res://" is cached twice; a look-up of another key frees a file nobody uses, and the next use
// parses it again.
TEST_F(ZmlImageSources, FiftyLayersOfOneFileParseItOnce) {
  std::vector<testsupport::PsdLayerRecord> layers;
  for (int i = 0; i < 50; ++i) layers.push_back(Layer("l" + std::to_string(i), i, i, 2, 3));
  m_package.Write("many.psd", AuthorPsd(64, 64, layers));
  ImageSourceCache& cache = ImageSourceCache::Process();
  cache.Clear();
  const int parses = cache.ParseCount();
  for (int i = 0; i < 50; ++i) {
    const TString<unsigned short> source(TString<char>(("many.psd|l" + std::to_string(i)).c_str()));
    QorPtr<ISurface> image;
    ASSERT_TRUE(ZmlLoadImage(source.Chars(), m_archive.Get(), nullptr, reinterpret_cast<ISurface**>(image.Out()),
                             ZmlReport::kReport));
    TRect rect{};
    ASSERT_TRUE(ZmlLoadImageRect(source.Chars(), m_archive.Get(), nullptr, &rect, ZmlReport::kReport));
    EXPECT_EQ(i, rect.left);
  }
  EXPECT_EQ(parses + 1, cache.ParseCount());
  EXPECT_EQ(1, cache.Count());

  TRect rect{};
  ASSERT_TRUE(ZmlLoadImageRect(W(u"res://many.psd|l3"), m_archive.Get(), nullptr, &rect, ZmlReport::kReport));
  EXPECT_EQ(parses + 2, cache.ParseCount()) << "the prefix is part of the key";
  // That look-up freed "many.psd" (nobody held it); a lease keeps an entry through other look-ups.
  EXPECT_EQ(1, cache.Count());
  ImageSourceCache::Lease held = cache.Find(m_archive.Get(), U(u"res://many.psd"));
  ASSERT_TRUE(held);
  ASSERT_TRUE(ZmlLoadImageRect(W(u"skin.psd|button"), m_archive.Get(), nullptr, &rect, ZmlReport::kReport));
  EXPECT_EQ(2, cache.Count());
  ASSERT_TRUE(ZmlLoadImageRect(W(u"many.psd|l3"), m_archive.Get(), nullptr, &rect, ZmlReport::kReport));
  EXPECT_EQ(parses + 4, cache.ParseCount());
  cache.Clear();
  EXPECT_EQ(0, cache.Count());
  // The lease outlives the cache's hold: the reader still reads from its bytes.
  std::unique_lock<std::mutex> reading = held.Lock();
  ASSERT_NE(nullptr, held.Psd()->FindLayer("l7"));
  QorPtr<ISurface> image = markup_services::NewSurface();
  EXPECT_EQ(0, held.Psd()->FindLayer("l7")->Load(image.Get()));
  EXPECT_EQ(LayerPixel(1, 2), Pixels(image.Get()).at(2 * 2 + 1));
}

// A damaged file reports the reader's reason, whatever the caller asked, and nothing is read from
// it; every cut of the file before the merged image (which a layer does not need) fails the same
// way, and no cut crashes.
TEST_F(ZmlImageSources, ATruncatedPsdReportsTheReasonAndNothingCrashes) {
  const std::string whole = AuthorPsd(16, 16, {Layer("a", 0, 0, 8, 8), Layer("b", 4, 4, 8, 8)});
  const size_t mergedImage = 2 + 16 * 16 * 3;  // the compression word and three raw planes
  // Cut within the last layer's channel data.
  m_package.Write("cut.psd", whole.substr(0, whole.size() - mergedImage - 20));
  ZmlErrorCollector collector;
  TRect rect{};
  EXPECT_FALSE(ZmlLoadImageRect(W(u"cut.psd|a"), m_archive.Get(), E(), &rect, ZmlReport::kSilent));
  // The layer section's length now runs past the file's end: the reader calls that corrupt.
  EXPECT_EQ(Framed(1, "Error loading the PSD of source \"cut.psd\" \ncause: data in PSD file corrupt\n"),
            N(ZmlErrorCollector::Text()))
      << "reported although the caller asked for no reports; no \"Could not load\"";
  for (size_t cut = 0; cut < whole.size(); cut += 7) {
    ImageSourceCache::Process().Clear();
    m_package.Write("cut.psd", whole.substr(0, cut));
    QorPtr<ISurface> image;
    const bool loaded = ZmlLoadImage(W(u"cut.psd|b"), m_archive.Get(), nullptr,
                                     reinterpret_cast<ISurface**>(image.Out()), ZmlReport::kSilent);
    EXPECT_TRUE(cut >= whole.size() - mergedImage || !loaded) << cut;
  }
}

// Two threads loading over one cache (one package shared through a multi-archive): layers of two
// files, looked up in turn so that each thread's look-ups free and parse what the other uses.
TEST_F(ZmlImageSources, TwoThreadsShareTheCache) {
  std::vector<testsupport::PsdLayerRecord> layers;
  for (int i = 0; i < 8; ++i) layers.push_back(Layer("l" + std::to_string(i), i, 0, 3, 2));
  m_package.Write("one.psd", AuthorPsd(32, 8, layers));
  m_package.Write("two.psd", AuthorPsd(32, 8, layers));
  QorPtr<IMultiArchive> shared = markuptest::Make<IMultiArchive>(CLSID_IoWorksModule, IID_MultiArchive);
  ASSERT_TRUE(shared && shared->AddArchive(m_archive.Get(), 0));
  std::atomic<int> wrong{0};
  auto work = [&](int seed) {
    ZmlErrorCollector collector;
    for (int round = 0; round < 40; ++round) {
      const int i = (round * 3 + seed) % 8;
      const std::string file = (round + seed) % 2 ? "one.psd" : "two.psd";
      const TString<unsigned short> source(TString<char>((file + "|l" + std::to_string(i)).c_str()));
      QorPtr<ISurface> image;
      TRect rect{};
      if (!ZmlLoadImage(source.Chars(), shared.Get(), nullptr, reinterpret_cast<ISurface**>(image.Out()),
                        ZmlReport::kReport) ||
          !ZmlLoadImageRect(source.Chars(), shared.Get(), nullptr, &rect, ZmlReport::kReport) || rect.left != i ||
          Pixels(image.Get()).at(4) != LayerPixel(1, 1))
        ++wrong;
    }
  };
  std::thread a(work, 0), b(work, 1);
  a.join();
  b.join();
  EXPECT_EQ(0, wrong.load());
}

}  // namespace
