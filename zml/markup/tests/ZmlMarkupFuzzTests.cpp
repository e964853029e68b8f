// Drives the two markup fuzz targets in the ordinary test run: hand-made values and fragments, then
// a seeded set of mutations of them, the same every run. A long libFuzzer run:
// scripts/fuzz.sh zml_values_fuzz (or zml_elements_fuzz).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/TestSupport.h"
#include "zb_test_paths.h"
#include "zml/markup/tests/MarkupFuzz.h"
#include "zml/markup/tests/MarkupTestBed.h"

namespace {

// Feeds hand-written inputs and mutations of them to the fuzz targets of markupfuzz inside an
// ordinary gtest run. Each test supplies seeds, splice tokens, a round count and one target, and
// Feed does the running and checking. A target's return value is the only evidence used here:
// nonzero counts as something read, zero as nothing read. A crash or a sanitizer stop inside a
// target ends the run by itself, so the expectations only guard against a run that exercises
// nothing.
class ZmlMarkupFuzz : public markuptest::MarkupSuite {
 protected:
  // The fuzz targets' state is reset first, while the base suite is still set up; the base
  // teardown comes last.
  void TearDown() override {
    markupfuzz::Reset();
    markuptest::MarkupSuite::TearDown();
  }

  // The target takes bytes and a length, as a libFuzzer entry point does, but returns a mask so
  // that Feed can tell whether the input reached a reader.
  static void Feed(const std::vector<std::string>& seeds, const std::vector<std::string>& tokens, int rounds,
                   uint32_t (*target)(const uint8_t*, size_t)) {
    // The results are OR-ed over the seeds, so one seed that reads something is enough, and a
    // single seed that reads nothing goes unreported.
    uint32_t any = 0;
    for (const std::string& s : seeds) any |= target(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    EXPECT_NE(0u, any) << "the fixture was made and the seeds were read";
    int fed = 0, read = 0;
    // Rounds sets the amount of mutation, while fed counts the inputs really delivered, so the
    // checks below do not rely on the helper's own arithmetic.
    testsupport::FeedSeededMutations(seeds, tokens, rounds, 58, [&](const std::string& s) {
      // The comparison adds 1 per input that read anything, however many bits its mask has.
      read += target(reinterpret_cast<const uint8_t*>(s.data()), s.size()) != 0;
      ++fed;
    });
    // Strictly more inputs than rounds are required: with 600 rounds, 601 must arrive, and then
    // 601 / 10 = 60 in integer division, so at least 61 of them must read something.
    EXPECT_GT(fed, rounds);
    // Enough mutations still reach the readers (a fragment that is no longer markup reads nothing;
    // about a quarter of the fragments' mutations stay markup).
    EXPECT_GT(read, fed / 10) << read << " of " << fed;
  }
};

TEST_F(ZmlMarkupFuzz, AttributeValues) {
  // The \x01 byte separates fields within one seed. Literals are split after it because a hex
  // escape swallows every hex digit that follows: "\x01" directly before "1,1" or "fade" would
  // become another character. Adjacent pieces join into one seed, so only a comma starts the next.
  // The numbers probe limits: -2147483648 is the lowest 32-bit int, 99999999999 does not fit one,
  // and 1e308 is close to the largest double.
  const std::vector<std::string> seeds = {
      "#FF8000:rg + orange",
      "0x80FF8000 + loop:ab",
      "skin.psd|button @ skin.psd|knob @ corner",
      "res://skin.psd|knob @ 0.5,0.5,0.5,0.5",
      "ring",
      "1,2,3,4 @ panel",
      "MULTIPLY|ALPHA_SRCALPHA PS_SCREEN",
      "skin.psd|hue",
      "cut.psd|button",
      "../skin.psd|button",
      "noise.png",
      "skin.psd",
      "resize\x01"
      "1,1,5,5\x01"
      "0,0,10,10\x01"
      "4,4\x01"
      "normal hover\x01"
      "ADD\x01"
      "name_1",
      "tile\x01\x01\x01"
      "-2147483648,99999999999",
      "fade\x01"
      "fade\x01"
      "box",
      "1e308,-1e308,nan,inf",
      "linear_bounce",
      "{6B29FC40-CA47-1067-B31D-00DD010662DA}",
      "defrect @ defpoint",
      "\xff\xd8\x00\xff\x00\x41",
  };
  // The separators are tokens in their own right, \x01 included, so a mutation can shift the field
  // boundaries as well as alter a value.
  const std::vector<std::string> tokens = {"@",         "|",      ",",    " ",     "#", ":", "+",
                                           "skin.psd|", "res://", "0x",   "1e308", "-", ".", "orange",
                                           "loop",      "panel",  "\x01", "..",    "/"};
  Feed(seeds, tokens, 4000, &markupfuzz::Values);
}

TEST_F(ZmlMarkupFuzz, MapAndFontStyleElements) {
  // Several seeds break an assumption a reader might make: control points out of order (1, 0,
  // 0.5), nan, and 1e39, which is beyond float's range of about 3.4e38. Others are circular:
  // script a includes b, which includes both a and itself, and the point, rect and colour name
  // themselves in their own values.
  const std::vector<std::string> seeds = {
      "<map name=\"fade\"><cp x=\"1\" value=\"10\"/><cp x=\"0\" value=\"0\"/><cp x=\"0.5\" value=\"4\"/></map>",
      "<map name=\"box\"><cp x=\"0\" value=\"0,0,10,10\"/><cp x=\"1\" value=\"skin.psd|knob @ panel\"/></map>",
      "<map name=\"fade\"><cp x=\"nan\" value=\"1\"/><cp x=\"1e39\" value=\"-1e39\"/></map>",
      "<fontstyle name=\"title\" face=\"arial\" size=\"+2\" style=\"bold, italic serifs\" smoothed=\"true\"/>",
      "<fontstyle name=\"digits\" type=\"raster\" source=\"skin.psd|digits\" startpixel=\"1,2\" tracking=\"-3\">"
      "<glyphlist>0123456789</glyphlist></fontstyle>",
      "<fontstyle name=\"x\" type=\"raster\" source=\"cut.psd|digits\"><glyphlist/></fontstyle>",
      "<palette name=\"p\" spline=\"true\"><cp x=\"-4\" value=\"#FF0000\"/><cp x=\"9\" value=\"orange\"/></palette>"
      "<blend_curve name=\"b\"><cp x=\"0.3\" value=\"7\"/></blend_curve>",
      "<dock_point name=\"below\" type=\"master\" offset=\"3,4\" alignment=\"0,1\"/><dock_point/>",
      "<script name=\"a\">a<include source=\"b\"/></script><script name=\"b\">&lt;b<include source=\"a\"/>"
      "<include source=\"b\"/></script>",
      "<point name=\"q\">q</point><rect name=\"r\">r @ r</rect><color name=\"c\">c + c</color>",
      "<window><map name=\"fade\"><cp x=\"0\" value=\"2\"/><cp x=\"1\" value=\"3\"/></map></window>",
  };
  // Whole elements sit beside loose pieces such as an open quote or a lone bracket, so that some
  // mutations stay well formed and reach the element readers while others break the markup.
  const std::vector<std::string> tokens = {"<map name=\"fade\">",
                                           "</map>",
                                           "<cp x=\"0.5\" value=\"1,2,3,4\"/>",
                                           "<fontstyle ",
                                           "/>",
                                           "<include source=\"a\"/>",
                                           "type=\"raster\"",
                                           "size=\"-",
                                           "style=\"",
                                           "\"",
                                           "<",
                                           ">",
                                           "&amp;",
                                           "skin.psd|",
                                           "name=\""};
  Feed(seeds, tokens, 8000, &markupfuzz::Elements);
}

TEST_F(ZmlMarkupFuzz, Documents) {
  // The first seed is a document read from the source tree; the short ones add an image style that
  // includes itself, an empty language list and differing version strings.
  const std::vector<std::string> seeds = {
      testsupport::ReadFileBytes(std::string(ZB_SOURCE_DIR) + "/zml/markup/tests/data/document-fuzz/skin.zml"),
      "<?zml version=\"0.5\"?><zml><interface><window name=\"a\"><window name=\"b\"><imagestyle name=\"s\">"
      "<include source=\"s\"/></imagestyle></window></window></interface></zml>",
      "<?zml version=\".5\"?><zml><interface languages=\"\"><fontstyle name=\"f\" language=\"x\"/>"
      "<window name=\"w\" property=\"p\" hitstyle=\"LEFT TOP\"><property name=\"p\"/></window></interface></zml>",
      "<?zml version=\"0.6\"?><zml/>",
  };
  const std::vector<std::string> tokens = {"<window name=\"w\">", "</window>", "<imagestyle name=\"state2\">",
                                           "</imagestyle>", "type=\"", "<include source=\"", "\"/>",
                                           "<interface>", "</interface>", "shape=\"cut\"", "<", ">", "\""};
  Feed(seeds, tokens, 600, &markupfuzz::ZmlDocuments);
}

TEST_F(ZmlMarkupFuzz, ImageStyles) {
  // XOR stands as bare text between two shape elements, so the text between elements matters here
  // as well as the attributes. The angles and offsets are extreme on purpose: -1e9, nan and a
  // rectangle 199998 wide.
  const std::vector<std::string> seeds = {
      testsupport::ReadFileBytes(std::string(ZB_SOURCE_DIR) + "/zml/markup/tests/data/imagestyle-fuzz/styles.xml"),
      "<imagestyle name=\"t\"><raster source=\"skin.psd|knob\" fillmode=\"rotate_tile\"/>"
      "<gradient_radial angle_start=\"-1e9\" angle_end=\"nan\"/></imagestyle>",
      "<shape name=\"s\"><shape_rect offset=\"-99999,0,99999,1\"/>XOR<shape_ellipse/></shape>",
  };
  // DIFF is a bare word like the seed's XOR, and the unclosed openings such as "<raster " can join
  // with attribute tokens into new elements.
  const std::vector<std::string> tokens = {"<imagestyle name=\"a\">", "</imagestyle>", "<color_fill ", "<raster ",
                                           "<text>", "</text>", "fillmode=\"", "state=\"", "offset=\"", "\"/>",
                                           "skin.psd|", "DIFF", "<", ">", "\""};
  Feed(seeds, tokens, 600, &markupfuzz::ImageStyles);
}

}  // namespace
