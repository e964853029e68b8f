// The desktop's fonts through fontconfig and FreeType: matching, metrics, glyph images, and font
// files that do not load (answered as no face, never a crash).
#include <gtest/gtest.h>

#include <string>

#include "platform/fonts/SystemFace.h"
#include "testsupport/TestSupport.h"

namespace {

using platform::fonts::FaceRequest;
using platform::fonts::GlyphImage;
using platform::fonts::OpenResult;
using platform::fonts::SystemFace;

FaceRequest Request(const char* family, int32_t height) {
  FaceRequest r;
  r.family = family;
  r.height = height;
  r.familyClass = platform::fonts::kFamilySans;
  return r;
}

TEST(SystemFace, MatchesAndMeasures) {
  std::unique_ptr<SystemFace> face;
  ASSERT_EQ(OpenResult::kOk, SystemFace::Open(Request("DejaVu Sans", -20), &face));
  EXPECT_EQ("DejaVu Sans", face->Family());
  const platform::fonts::FaceMetrics& m = face->Metrics();
  EXPECT_GT(m.ascent, 15);
  EXPECT_GT(m.descent, 2);
  EXPECT_EQ(m.ascent + m.descent, m.lineHeight);
  EXPECT_GT(m.underlineTop, m.ascent - 1);
  EXPECT_LE(m.underlineTop + m.underlineThickness, m.lineHeight);
  GlyphImage g;
  ASSERT_TRUE(face->Render('H', &g));
  EXPECT_GT(g.width, 8);
  EXPECT_GT(g.advance, g.width);
  EXPECT_EQ(m.ascent - g.height, g.top);  // an H stands on the baseline
  EXPECT_EQ(static_cast<size_t>(g.width * g.height), g.coverage.size());
  ASSERT_TRUE(face->Render(' ', &g));
  EXPECT_EQ(0, g.width);
  EXPECT_GT(g.advance, 0);
  EXPECT_FALSE(face->Render(0x4E00, &g));  // no glyph: the missing-glyph box is none
  EXPECT_FALSE(face->Render(0, &g));

  // A cell height: the em size whose ascent and descent make it.
  std::unique_ptr<SystemFace> cell;
  ASSERT_EQ(OpenResult::kOk, SystemFace::Open(Request("DejaVu Sans", 30), &cell));
  EXPECT_NEAR(30, cell->Metrics().lineHeight, 1);
}

// The face names skins are written with resolve to the free faces that stand for them, whatever
// the letters' case; the file is the installed regular face of that family.
TEST(SystemFace, WindowsFaceNamesResolveToTheirFreeFaces) {
  const struct {
    const char* name;
    const char* family;
    const char* file;  // the file's name, in whichever folder the package installed it
  } cases[] = {
      {"arial", "Liberation Sans", "LiberationSans-Regular.ttf"},
      {"Arial", "Liberation Sans", "LiberationSans-Regular.ttf"},
      {"MS Sans Serif", "Liberation Sans", "LiberationSans-Regular.ttf"},
      {"ms sans serif", "Liberation Sans", "LiberationSans-Regular.ttf"},
      {"tahoma", "DejaVu Sans", "DejaVuSans.ttf"},
      {"TAHOMA", "DejaVu Sans", "DejaVuSans.ttf"},
      {"courier new", "Liberation Mono", "LiberationMono-Regular.ttf"},
      {"Courier New", "Liberation Mono", "LiberationMono-Regular.ttf"},
      {"times new roman", "Liberation Serif", "LiberationSerif-Regular.ttf"},
      {"Times New Roman", "Liberation Serif", "LiberationSerif-Regular.ttf"},
  };
  for (const auto& c : cases) {
    std::unique_ptr<SystemFace> face;
    // The serif class: a sans alias that fell through to the generic family would show as serif.
    FaceRequest request = Request(c.name, -12);
    request.familyClass = platform::fonts::kFamilySerif;
    ASSERT_EQ(OpenResult::kOk, SystemFace::Open(request, &face)) << c.name;
    EXPECT_EQ(c.family, face->Family()) << c.name;
    const std::string file = face->File();
    EXPECT_EQ(c.file, file.substr(file.rfind('/') + 1)) << c.name << ": " << file;
  }
  // Only the whole name is an alias.
  std::unique_ptr<SystemFace> face;
  ASSERT_EQ(OpenResult::kOk, SystemFace::Open(Request("arial black", -12), &face));
  EXPECT_NE("LiberationSans-Regular.ttf", face->File().substr(face->File().rfind('/') + 1));
}

TEST(SystemFace, SizesOutOfBoundsAreRefused) {
  std::unique_ptr<SystemFace> face;
  for (int32_t height : {0, -(platform::fonts::kMaxEmPixels + 1), 3 * platform::fonts::kMaxEmPixels + 1, INT32_MIN})
    EXPECT_EQ(OpenResult::kNoFace, SystemFace::Open(Request("DejaVu Sans", height), &face)) << height;
  EXPECT_EQ(nullptr, face);
}

// Files that are no font, or fonts cut short anywhere, open as no face or render what they hold;
// none crashes.
TEST(SystemFace, DamagedFilesAreNoFace) {
  std::unique_ptr<SystemFace> good;
  ASSERT_EQ(OpenResult::kOk, SystemFace::Open(Request("DejaVu Sans", -12), &good));
  const std::string bytes = testsupport::ReadFileBytes(good->File());
  ASSERT_GT(bytes.size(), 10000u);
  testsupport::ScopedTempDir dir;
  std::unique_ptr<SystemFace> face;
  EXPECT_EQ(OpenResult::kNoFace, SystemFace::OpenFile(dir / "missing.ttf", 0, Request("", -12), &face));
  testsupport::WriteFileBytes(dir / "empty.ttf", "");
  EXPECT_EQ(OpenResult::kNoFace, SystemFace::OpenFile(dir / "empty.ttf", 0, Request("", -12), &face));
  testsupport::WriteFileBytes(dir / "text.ttf", std::string(4096, 'x'));
  EXPECT_EQ(OpenResult::kNoFace, SystemFace::OpenFile(dir / "text.ttf", 0, Request("", -12), &face));
  EXPECT_EQ(OpenResult::kNoFace, SystemFace::OpenFile(good->File(), 7, Request("", -12), &face));
  for (size_t length : {size_t{12}, size_t{300}, size_t{2000}, bytes.size() / 3, bytes.size() / 2, bytes.size() - 1}) {
    const std::string path = dir / ("cut" + std::to_string(length) + ".ttf");
    testsupport::WriteFileBytes(path, bytes.substr(0, length));
    if (SystemFace::OpenFile(path, 0, Request("", -12), &face) != OpenResult::kOk) continue;
    GlyphImage g;
    for (uint32_t c = 32; c < 0x250; ++c) face->Render(c, &g);
  }
}

}  // namespace
