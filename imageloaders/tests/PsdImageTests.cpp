// The PSD reader: one table of files, each opened with the file kept in memory (from a memory
// block) and read from the file (from disk), the two runs giving the same answers and pixels; then
// what differs between the two ways, the error set, and the channel data loaded apart.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/IErrorStrings.h"
#include "framework/IQorLibrary.h"
#include "imageloaders/tests/ImageTestSupport.h"
#include "testsupport/PsdWriter.h"

namespace {

using imagetest::Image;
using imagetest::MemoryFile;
using testsupport::PsdChannel;
using testsupport::PsdDocument;
using testsupport::PsdLayerRecord;
using testsupport::PsdResource;

std::vector<uint8_t> Plane(int w, int h, const std::function<uint8_t(int, int)>& value) {
  std::vector<uint8_t> p;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.push_back(value(x, y));
  return p;
}

std::vector<uint8_t> Flat(int w, int h, uint8_t v) { return std::vector<uint8_t>(static_cast<size_t>(w * h), v); }

// A layer of w x h at (left, top) with the given channels, each filled by its own pattern.
PsdLayerRecord Layer(const std::string& name, int left, int top, int w, int h, std::vector<int16_t> ids,
                     bool packBits = false) {
  PsdLayerRecord l;
  l.name = name;
  l.left = left;
  l.top = top;
  l.right = left + w;
  l.bottom = top + h;
  for (int16_t id : ids)
    l.channels.push_back(PsdChannel{id, Plane(w, h, [id](int x, int y) { return uint8_t(40 * (id + 2) + 7 * x + 3 * y); }),
                                    packBits, ""});
  return l;
}

// An RGB document of 4 x 3 with raw merged planes.
PsdDocument Rgb() {
  PsdDocument d;
  d.rows = 3;
  d.columns = 4;
  for (int p = 0; p < 3; ++p) d.merged.push_back(Plane(4, 3, [p](int x, int y) { return uint8_t(p * 80 + x + 10 * y); }));
  return d;
}

int Code(PsdErrorIndex index) {
  IErrorStrings* errors = nullptr;
  EXPECT_EQ(0, QorClient::CreateInstance(CLSID_QorLibrary, IID_ErrorStrings, reinterpret_cast<void**>(&errors), nullptr));
  ErrorSet* set = errors ? errors->FindSet(kPsdErrorSetName) : nullptr;
  const int code = set ? set->base - index : 0;
  if (errors) errors->Release();
  return code;
}

// What a case saw: answers and pixels, compared between the two ways of opening.
using Transcript = std::vector<int64_t>;

void Note(Transcript& t, const Image& image) {
  t.push_back(image.width);
  t.push_back(image.height);
  t.push_back(image.is32);
  t.insert(t.end(), image.pixels.begin(), image.pixels.end());
}

// Loads a layer into a new surface: the answer and the pixels.
Image LoadLayer(PsdLayer* layer, int* answer) {
  QorPtr<ISurface> s = imagetest::NewSurface();
  *answer = layer->Load(s.Get());
  return imagetest::Read(s.Get());
}

Image LoadMerged(IPsdImage* psd, int* answer) {
  QorPtr<ISurface> s = imagetest::NewSurface();
  *answer = psd->LoadMergedImage(s.Get());
  return imagetest::Read(s.Get());
}

std::vector<PsdLayer*> Layers(IPsdImage* psd) {
  TArray<PsdLayer*> list;
  psd->GetLayers(&list);
  return std::vector<PsdLayer*>(list.begin(), list.end());
}

// A layer channel's bytes as written by hand: PackBits rows of a w x h channel.
std::string HandPacked(int h, const std::string& rows) {
  std::string s = testsupport::Be16(1);
  for (int y = 0; y < h; ++y) s += testsupport::Be16(0);  // the counts are not read
  return s + rows;
}

struct Case {
  const char* name;
  std::function<PsdDocument()> document;
  PsdErrorIndex openFails;  // kPsdErrorCount: Open succeeds
  std::function<void(IPsdImage*, Transcript&)> check;
};

constexpr PsdErrorIndex kOpens = kPsdErrorCount;

std::vector<Case> Cases() {
  std::vector<Case> cases;
  auto corrupt = [&](const char* name, std::function<PsdDocument()> d) {
    cases.push_back({name, d, kPsdCorrupt, [](IPsdImage* psd, Transcript&) { EXPECT_TRUE(Layers(psd).empty()); }});
  };
  corrupt("version 2", [] {
    PsdDocument d = Rgb();
    d.version = 2;
    d.layers.push_back(Layer("a", 0, 0, 1, 1, {0, 1, 2, -1}));
    return d;
  });
  corrupt("a wrong signature", [] {
    PsdDocument d = Rgb();
    d.signature = "8BPX";
    return d;
  });
  corrupt("16 bits per channel", [] {
    PsdDocument d = Rgb();
    d.depth = 16;
    return d;
  });
  corrupt("CMYK", [] {
    PsdDocument d = Rgb();
    d.mode = 4;
    return d;
  });
  corrupt("a side beyond 30,000", [] {
    PsdDocument d = Rgb();
    d.columns = 30001;
    return d;
  });
  corrupt("more pixels than a surface holds", [] {
    PsdDocument d = Rgb();
    d.columns = d.rows = 20000;
    return d;
  });
  corrupt("an inverted layer rectangle", [] {
    PsdDocument d = Rgb();
    d.layers.push_back(Layer("a", 5, 0, 1, 1, {0}));
    d.layers[0].right = 2;
    return d;
  });
  corrupt("a layer side beyond 30,000", [] {
    PsdDocument d = Rgb();
    d.layers.push_back(Layer("a", 0, 0, 1, 1, {0}));
    d.layers[0].left = -2000000000;
    d.layers[0].right = 2000000000;  // 4e9 wide: in 32 bits it would wrap
    return d;
  });
  corrupt("a resource without its signature", [] {
    PsdDocument d = Rgb();
    d.resources.push_back(PsdResource{1005, testsupport::PsdResolutionData(72, 72), ""});
    d.resources.push_back(PsdResource{1000, "xx", "", "8BIX"});
    return d;
  });
  corrupt("a resolution resource under 16 bytes", [] {
    PsdDocument d = Rgb();
    d.resources.push_back(PsdResource{1005, std::string(15, '\1'), ""});
    return d;
  });
  corrupt("guides past their resource", [] {
    PsdDocument d = Rgb();
    std::string g = testsupport::PsdGuidesData({{10, true}});
    g.replace(12, 4, testsupport::Be32(2));
    d.resources.push_back(PsdResource{1032, g, ""});
    return d;
  });
  corrupt("a caption longer than its resource", [] {
    PsdDocument d = Rgb();
    d.resources.push_back(PsdResource{1008, "\x09short", ""});
    return d;
  });
  corrupt("alpha names running out", [] {
    PsdDocument d = Rgb();
    d.channels = 5;  // two extra channels, one name
    d.resources.push_back(PsdResource{1006, testsupport::PsdPascalStrings({"one"}), ""});
    return d;
  });
  corrupt("a blend signature other than 8BIM", [] {
    PsdDocument d = Rgb();
    d.layers.push_back(Layer("a", 0, 0, 1, 1, {0}));
    d.layers[0].blendKey = "norm";
    return d;
  });
  // The last one is rewritten below: its record's "8BIM" becomes "8BIX".

  cases.push_back({"an empty layer section, the merged image raw", [] {
                     PsdDocument d = Rgb();
                     d.layerSection = false;
                     return d;
                   },
                   kOpens, [](IPsdImage* psd, Transcript& t) {
                     EXPECT_TRUE(Layers(psd).empty());
                     EXPECT_EQ(nullptr, psd->FindLayer("anything"));
                     int answer = -1;
                     Image merged = LoadMerged(psd, &answer);
                     EXPECT_EQ(0, answer);
                     ASSERT_TRUE(merged.is32);
                     ASSERT_EQ(12u, merged.pixels.size());
                     // Planes red, green, blue: red x + 10y, green 80 + that, blue 160 + that; alpha 255.
                     EXPECT_EQ(0xFF0050A0u, merged.pixels[0]);
                     EXPECT_EQ(0xFF1767B7u, merged.pixels[2 * 4 + 3]);
                     Note(t, merged);
                   }});
  cases.push_back({"the merged image in PackBits, an extra alpha plane in the row table", [] {
                     PsdDocument d = Rgb();
                     d.channels = 4;
                     d.merged.push_back(Flat(4, 3, 9));
                     d.mergedPackBits = true;
                     d.layers.push_back(Layer("a", 0, 0, 2, 2, {0, 1, 2, -1}));
                     return d;
                   },
                   kOpens, [](IPsdImage* psd, Transcript& t) {
                     int answer = -1;
                     Image merged = LoadMerged(psd, &answer);
                     EXPECT_EQ(0, answer);
                     ASSERT_EQ(12u, merged.pixels.size());
                     EXPECT_EQ(0xFF0050A0u, merged.pixels[0]);
                     EXPECT_EQ(0xFF1767B7u, merged.pixels[11]);
                     Note(t, merged);
                     // The planes one by one, with the fills.
                     std::vector<uint8_t> bytes(4 * 3 * 3);
                     const int32_t ids[] = {kPsdBlue, kPsdFillZero, kPsdFillFull};
                     EXPECT_EQ(0, psd->ReadMergedChannels(bytes.data(), 4, 3, ids));
                     EXPECT_EQ(160, bytes[0]);
                     EXPECT_EQ(0, bytes[1]);
                     EXPECT_EQ(255, bytes[2]);
                     const int32_t twice[] = {kPsdRed, kPsdRed};
                     EXPECT_EQ(Code(kPsdMissingChannel), psd->ReadMergedChannels(bytes.data(), 4, 2, twice));
                     const int32_t alpha[] = {kPsdTransparency};
                     EXPECT_EQ(Code(kPsdMissingChannel), psd->ReadMergedChannels(bytes.data(), 4, 1, alpha));
                   }});
  for (bool packBits : {false, true})
    cases.push_back({packBits ? "a grey image, merged in PackBits: 8 bits" : "a grey image, merged raw: 8 bits",
                     [packBits] {
                       PsdDocument d;
                       d.mode = 1;
                       d.channels = 1;
                       d.rows = 2;
                       d.columns = 130;  // a PackBits row of two runs
                       d.merged.push_back(Plane(130, 2, [](int x, int y) { return uint8_t(x < 129 ? 5 + y : x); }));
                       d.mergedPackBits = packBits;
                       return d;
                     },
                     kOpens, [](IPsdImage* psd, Transcript& t) {
                       int answer = -1;
                       Image merged = LoadMerged(psd, &answer);
                       EXPECT_EQ(0, answer);
                       EXPECT_FALSE(merged.is32);
                       ASSERT_EQ(260u, merged.pixels.size());
                       EXPECT_EQ(5u, merged.pixels[0]);
                       EXPECT_EQ(129u, merged.pixels[129]);
                       EXPECT_EQ(6u, merged.pixels[130 + 128]);
                       Note(t, merged);
                       // Blue is a plane the file does not have.
                       std::vector<uint8_t> bytes(260);
                       const int32_t blue[] = {kPsdBlue};
                       EXPECT_EQ(Code(kPsdPrematureEnd), psd->ReadMergedChannels(bytes.data(), 130, 1, blue));
                     }});
  // A grey document with an extra (alpha) channel: its merged image is still the grey plane.
  cases.push_back({"a grey image with an alpha channel, merged: 8 bits", [] {
                     PsdDocument d;
                     d.mode = 1;
                     d.channels = 2;
                     d.rows = 1;
                     d.columns = 3;
                     d.merged = {{1, 2, 3}, {255, 0, 255}};
                     return d;
                   },
                   kOpens, [](IPsdImage* psd, Transcript& t) {
                     int answer = -1;
                     Image merged = LoadMerged(psd, &answer);
                     EXPECT_EQ(0, answer);
                     EXPECT_FALSE(merged.is32);
                     EXPECT_EQ((std::vector<uint32_t>{1, 2, 3}), merged.pixels);
                     Note(t, merged);
                   }});
  cases.push_back({"a negative layer count: the same layers", [] {
                     PsdDocument d = Rgb();
                     d.negativeCount = true;
                     d.layers.push_back(Layer("Background", 0, 0, 4, 3, {0, 1, 2, -1}));
                     d.layers.push_back(Layer("Top", 1, 1, 2, 1, {-1, 0, 1, 2}));
                     return d;
                   },
                   kOpens, [](IPsdImage* psd, Transcript& t) {
                     std::vector<PsdLayer*> layers = Layers(psd);
                     ASSERT_EQ(2u, layers.size());
                     EXPECT_STREQ("Background", layers[0]->GetName());
                     EXPECT_STREQ("Top", layers[1]->GetName());
                     const TRect* r = layers[1]->GetRect();
                     EXPECT_EQ(1, r->left);
                     EXPECT_EQ(1, r->top);
                     EXPECT_EQ(3, r->right);
                     EXPECT_EQ(2, r->bottom);
                     EXPECT_EQ(psd, layers[1]->GetOwner());
                     for (PsdLayer* layer : layers) {
                       int answer = -1;
                       Note(t, LoadLayer(layer, &answer));
                       EXPECT_EQ(0, answer);
                     }
                   }});
  cases.push_back({"resources: resolution, alpha names, display, caption, guides, unknown ones skipped", [] {
                     PsdDocument d = Rgb();
                     d.channels = 4;
                     d.merged.push_back(Flat(4, 3, 1));
                     d.resources.push_back(PsdResource{1000, "odd", "named"});  // odd size: padded
                     d.resources.push_back(PsdResource{1005, testsupport::PsdResolutionData(300, 150), ""});
                     d.resources.push_back(PsdResource{1006, testsupport::PsdPascalStrings({"Shine"}), ""});
                     d.resources.push_back(
                         PsdResource{1007, std::string("\0\1\0\2\0\3\0\4\0\5\0\x32\1\0", 14), ""});
                     d.resources.push_back(PsdResource{1008, testsupport::PsdPascalStrings({"A caption"}), ""});
                     d.resources.push_back(PsdResource{1032, testsupport::PsdGuidesData({{320, true}, {-64, false}}), ""});
                     return d;
                   },
                   kOpens, [](IPsdImage* psd, Transcript& t) {
                     PsdImageInfo* info = psd->GetInfo();
                     EXPECT_STREQ("A caption", info->caption);
                     EXPECT_EQ(4, info->width);
                     EXPECT_EQ(3, info->height);
                     // The first two bytes of each resolution as stored: 300 is 0x012C.
                     const uint8_t* h = reinterpret_cast<const uint8_t*>(&info->horizontalResolution);
                     const uint8_t* v = reinterpret_cast<const uint8_t*>(&info->verticalResolution);
                     EXPECT_EQ(0x01, h[0]);
                     EXPECT_EQ(0x2C, h[1]);
                     EXPECT_EQ(0x00, v[0]);
                     EXPECT_EQ(0x96, v[1]);
                     EXPECT_EQ(8, info->depth);
                     EXPECT_EQ(3, info->colourMode);
                     EXPECT_STREQ("Shine", psd->GetChannelName(3));
                     EXPECT_EQ(nullptr, psd->GetChannelName(4));
                     TArray<PsdExtraChannel*> extra;
                     psd->GetExtraChannels(&extra);
                     ASSERT_EQ(1, extra.Count());
                     EXPECT_EQ(1, extra[0]->kind);
                     const uint8_t* opacity = reinterpret_cast<const uint8_t*>(&extra[0]->opacity);
                     EXPECT_EQ(0x32, opacity[1]);  // in the file's order
                     TArray<PsdGuide*> guides;
                     psd->GetGuides(&guides);
                     ASSERT_EQ(2, guides.Count());
                     EXPECT_EQ(320, guides[0]->location);
                     EXPECT_EQ(1, guides[0]->direction);
                     EXPECT_EQ(-64, guides[1]->location);
                     EXPECT_EQ(0, guides[1]->direction);
                     t.push_back(guides[1]->location);
                   }});
  cases.push_back({"layers by name without case, channel names, blend keys, opacity, flags and masks", [] {
                     PsdDocument d = Rgb();
                     d.layers.push_back(Layer("Background", 0, 0, 4, 3, {0, 1, 2, -1}));
                     PsdLayerRecord glow = Layer("Glow", 1, 0, 2, 2, {-1, 0, 1, 2});
                     glow.blendKey = "scrn";
                     glow.opacity = 128;
                     glow.clipping = 1;
                     glow.flags = 8;
                     glow.hasMask = true;
                     glow.maskTop = 1;
                     glow.maskLeft = 2;
                     glow.maskBottom = 3;
                     glow.maskRight = 4;
                     glow.maskColour = 255;
                     glow.maskFlags = 5;
                     glow.hasBlendingRanges = true;
                     d.layers.push_back(glow);
                     return d;
                   },
                   kOpens, [](IPsdImage* psd, Transcript& t) {
                     PsdLayer* glow = psd->FindLayer("gLOW");
                     ASSERT_NE(nullptr, glow);
                     EXPECT_STREQ("Glow", glow->GetName());
                     EXPECT_EQ(psd->FindLayer("Background"), psd->FindLayer("BACKGROUND"));
                     EXPECT_EQ(nullptr, psd->FindLayer("Glo"));
                     PsdLayerInfo* info = glow->GetInfo();
                     EXPECT_EQ(0, std::string(info->blendKey, 4).compare("scrn"));
                     EXPECT_EQ(128, info->opacity);
                     EXPECT_EQ(1, info->clipping);
                     EXPECT_EQ(1, info->flagsNonZero);
                     EXPECT_EQ(0, info->twoChannels);
                     ASSERT_NE(nullptr, info->mask);
                     EXPECT_EQ(2, info->mask->left);
                     EXPECT_EQ(1, info->mask->top);
                     EXPECT_EQ(4, info->mask->right);
                     EXPECT_EQ(3, info->mask->bottom);
                     EXPECT_EQ(255, info->mask->defaultColour);
                     EXPECT_EQ(1, info->mask->relative);
                     EXPECT_EQ(0, info->mask->disabled);
                     EXPECT_EQ(1, info->mask->invert);
                     PsdLayerInfo* plain = psd->FindLayer("background")->GetInfo();
                     EXPECT_EQ(0, std::string(plain->blendKey, 4).compare("norm"));
                     EXPECT_EQ(255, plain->opacity);
                     EXPECT_EQ(nullptr, plain->mask);
                     const char* names[] = {"Mask", "Transparency", "Red", "Green", "Blue"};
                     for (int i = -2; i <= 2; ++i) EXPECT_STREQ(names[i + 2], psd->GetChannelName(i));
                     EXPECT_EQ(nullptr, psd->GetChannelName(3));
                     EXPECT_EQ(nullptr, psd->GetChannelName(-3));
                     TArray<PsdChannelInfo>* channels = glow->GetChannels();
                     ASSERT_EQ(4, channels->Count());
                     EXPECT_EQ(-1, (*channels)[0].id);
                     t.push_back(static_cast<int64_t>((*channels)[3].offset));
                   }});
  cases.push_back({"load rules: grey alone, grey with transparency, colour with and without it", [] {
                     PsdDocument d = Rgb();
                     d.layers.push_back(Layer("grey", 0, 0, 2, 2, {0}));
                     d.layers.push_back(Layer("grey alpha", 0, 0, 2, 2, {0, -1}));
                     d.layers.push_back(Layer("colour", 0, 0, 2, 2, {-1, 0, 1, 2}, true));
                     d.layers.push_back(Layer("no transparency", 0, 0, 2, 2, {0, 1, 2}));
                     return d;
                   },
                   kOpens, [](IPsdImage* psd, Transcript& t) {
                     int answer = -1;
                     Image grey = LoadLayer(psd->FindLayer("grey"), &answer);
                     EXPECT_EQ(0, answer);
                     EXPECT_FALSE(grey.is32);
                     EXPECT_EQ((std::vector<uint32_t>{80, 87, 83, 90}), grey.pixels);
                     Image greyAlpha = LoadLayer(psd->FindLayer("grey alpha"), &answer);
                     EXPECT_EQ(0, answer);
                     ASSERT_TRUE(greyAlpha.is32);
                     EXPECT_EQ(0x28505050u, greyAlpha.pixels[0]);  // transparency 40, grey 80 thrice
                     Image colour = LoadLayer(psd->FindLayer("colour"), &answer);
                     EXPECT_EQ(0, answer);
                     EXPECT_EQ(0x285078A0u, colour.pixels[0]);
                     EXPECT_EQ(0x2F577FA7u, colour.pixels[1]);
                     LoadLayer(psd->FindLayer("no transparency"), &answer);
                     EXPECT_EQ(Code(kPsdMissingChannel), answer);
                     Note(t, grey);
                     Note(t, greyAlpha);
                     Note(t, colour);
                     // ReadChannels: both fills write 0 in a layer.
                     std::vector<uint8_t> bytes(2 * 2 * 3, 0xEE);
                     const int32_t ids[] = {kPsdRed, kPsdFillFull, kPsdFillZero};
                     EXPECT_EQ(0, psd->FindLayer("colour")->ReadChannels(bytes.data(), 2, 3, ids));
                     EXPECT_EQ((std::vector<uint8_t>{80, 0, 0, 87, 0, 0, 83, 0, 0, 90, 0, 0}), bytes);
                     const int32_t mask[] = {kPsdUserMask};
                     EXPECT_EQ(Code(kPsdMissingChannel), psd->FindLayer("colour")->ReadChannels(bytes.data(), 2, 1, mask));
                   }});
  // PackBits by hand, in a 1-channel layer of 5 x 1 (and 5 x 2).
  auto packed = [](const char* name, int h, std::string rows) {
    return [name, h, rows] {
      PsdDocument d = Rgb();
      PsdLayerRecord l = Layer(name, 0, 0, 5, h, {});
      l.channels.push_back(PsdChannel{0, {}, true, HandPacked(h, rows)});
      d.layers.push_back(l);
      return d;
    };
  };
  cases.push_back({"PackBits: -128 skipped, a literal, a repeat",
                   packed("runs", 2, std::string("\x80\x01\x0B\x0C\xFE\x0D", 6) + std::string("\xFC\x0E", 2)), kOpens,
                   [](IPsdImage* psd, Transcript& t) {
                     int answer = -1;
                     Image got = LoadLayer(psd->FindLayer("runs"), &answer);
                     EXPECT_EQ(0, answer);
                     EXPECT_EQ((std::vector<uint32_t>{11, 12, 13, 13, 13, 14, 14, 14, 14, 14}), got.pixels);
                     Note(t, got);
                   }});
  for (const auto& bad : {std::make_pair("PackBits: a repeat past the row", std::string("\xFB\x01", 2)),
                          std::make_pair("PackBits: a literal past the row", std::string("\x05\x01\x02\x03\x04\x05\x06", 7)),
                          std::make_pair("PackBits: a literal past the data", std::string("\x04\x01\x02\x03\x04", 5)),
                          std::make_pair("PackBits: the data ends in a row", std::string("\x01\x01\x02\x80", 4))})
    cases.push_back({bad.first, packed("bad", 1, bad.second), kOpens, [](IPsdImage* psd, Transcript& t) {
                       int answer = -1;
                       LoadLayer(psd->FindLayer("bad"), &answer);
                       EXPECT_EQ(Code(kPsdPrematureEnd), answer);
                       t.push_back(answer);
                     }});
  cases.push_back({"channel checks: unknown compression, raw too short", [] {
                     PsdDocument d = Rgb();
                     PsdLayerRecord a = Layer("zip", 0, 0, 2, 2, {});
                     a.channels.push_back(PsdChannel{0, {}, false, testsupport::Be16(2) + "abcd"});
                     PsdLayerRecord b = Layer("short", 0, 0, 2, 2, {});
                     b.channels.push_back(PsdChannel{0, {}, false, testsupport::Be16(0) + "abc"});
                     d.layers = {a, b};
                     return d;
                   },
                   kOpens, [](IPsdImage* psd, Transcript&) {
                     int answer = -1;
                     LoadLayer(psd->FindLayer("zip"), &answer);
                     EXPECT_EQ(Code(kPsdCorrupt), answer);
                     LoadLayer(psd->FindLayer("short"), &answer);
                     EXPECT_EQ(Code(kPsdPrematureEnd), answer);
                   }});
  cases.push_back({"regions: a transparent layer, and one with a shape", [] {
                     PsdDocument d = Rgb();
                     d.layers.push_back(Layer("clear", 0, 0, 3, 2, {0, 1, 2}));
                     d.layers[0].channels.push_back(PsdChannel{-1, Flat(3, 2, 0), true, ""});
                     PsdLayerRecord shape = Layer("shape", 2, 1, 4, 2, {0, 1, 2});
                     shape.channels.push_back(
                         PsdChannel{-1, {0, 200, 200, 0, 255, 127, 128, 255}, false, ""});
                     d.layers.push_back(shape);
                     d.layers.push_back(Layer("opaque", 0, 0, 2, 2, {0, 1, 2}));
                     return d;
                   },
                   kOpens, [](IPsdImage* psd, Transcript& t) {
                     QorPtr<IRegion> region = imagetest::NewRegion();
                     ASSERT_TRUE(region->SetRect(0, 0, 9, 9));
                     EXPECT_EQ(0, psd->FindLayer("clear")->BuildRegion(region.Get(), 128));
                     EXPECT_FALSE(region->IsNotEmpty());
                     EXPECT_EQ(0, psd->FindLayer("shape")->BuildRegion(region.Get(), 128));
                     SpanView view{};
                     ASSERT_TRUE(region->LockSpans(&view));
                     std::vector<int32_t> spans;
                     for (const Span* s = view.first; s; s = s->next) spans.insert(spans.end(), {s->left, s->top, s->right, s->bottom});
                     region->UnlockSpans(&view);
                     // Layer coordinates: row 0 x 1-3, row 1 x 0-1 and 2-4.
                     EXPECT_EQ((std::vector<int32_t>{1, 0, 3, 1, 0, 1, 1, 2, 2, 1, 4, 2}), spans);
                     t.insert(t.end(), spans.begin(), spans.end());
                     EXPECT_EQ(Code(kPsdMissingChannel), psd->FindLayer("opaque")->BuildRegion(region.Get(), 1));
                   }});
  return cases;
}

std::string FixFor(const Case& c, std::string bytes) {
  // The blend signature case: the record's own "8BIM" (the last one in the file) made wrong.
  if (std::string(c.name) == "a blend signature other than 8BIM") bytes[bytes.rfind("8BIMnorm") + 3] = 'X';
  return bytes;
}

}  // namespace

using PsdReader = imagetest::Bound;

TEST_F(PsdReader, CasesKeptInMemoryAndReadFromTheFile) {
  testsupport::ScopedTempDir dir;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::string bytes = FixFor(c, testsupport::WritePsd(c.document()));
    Transcript transcripts[2];
    for (int keep = 1; keep >= 0; --keep) {
      QorPtr<IPsdImage> psd = imagetest::Make<IPsdImage>(CLSID_PsdLoader, IID_PsdImage);
      ASSERT_TRUE(psd);
      Transcript& t = transcripts[keep];
      int rc;
      MemoryFile memory(bytes);
      if (keep) {
        rc = psd->Open(&memory.file, true);
      } else {
        testsupport::WriteFileBytes(dir / "case.psd", bytes);
        rc = psd->OpenFile((dir / "case.psd").c_str(), false);
      }
      EXPECT_EQ(c.openFails == kOpens ? 0 : Code(c.openFails), rc) << (keep ? "in memory" : "from the file");
      t.push_back(rc);
      c.check(psd.Get(), t);
    }
    EXPECT_EQ(transcripts[0], transcripts[1]);
  }
}

// Channel data that ends early: kept in memory, Open finds it short; read from the file, the layer
// that reaches past the end answers it when loaded.
TEST_F(PsdReader, ChannelDataShortOfItsLengths) {
  PsdDocument d = Rgb();
  d.layers.push_back(Layer("a", 0, 0, 2, 2, {0, 1, 2, -1}));
  std::string bytes = testsupport::WritePsd(d);
  const size_t layerInfo = 26 + 4 + 4 + 4;  // header, empty colour data and resources, section length
  bytes.replace(layerInfo, 4, testsupport::Be32(80));  // the layer info ends inside the channel data
  QorPtr<IPsdImage> psd = imagetest::Make<IPsdImage>(CLSID_PsdLoader, IID_PsdImage);
  MemoryFile memory(bytes);
  EXPECT_EQ(Code(kPsdPrematureEnd), psd->Open(&memory.file, true));
  EXPECT_TRUE(Layers(psd.Get()).empty());

  PsdDocument cut = Rgb();
  cut.merged.clear();
  cut.layers.push_back(Layer("a", 0, 0, 2, 2, {0, 1, 2, -1}));
  bytes = testsupport::WritePsd(cut);
  bytes.resize(bytes.size() - 10);  // the last channel and the section's end
  MemoryFile shortFile(bytes);
  ASSERT_EQ(Code(kPsdCorrupt), psd->Open(&shortFile.file, false)) << "the section's length passes the file";
}

TEST_F(PsdReader, ChannelDataLoadedApartDecodesTheSame) {
  PsdDocument d = Rgb();
  d.layers.push_back(Layer("a", 0, 0, 3, 2, {-1, 0, 1, 2}, true));
  d.layers.push_back(Layer("b", 1, 1, 2, 2, {0, 1, 2, -1}));
  const std::string bytes = testsupport::WritePsd(d);
  testsupport::ScopedTempDir dir;
  testsupport::WriteFileBytes(dir / "a.psd", bytes);
  QorPtr<IPsdImage> kept = imagetest::Make<IPsdImage>(CLSID_PsdLoader, IID_PsdImage);
  QorPtr<IPsdImage> file = imagetest::Make<IPsdImage>(CLSID_PsdLoader, IID_PsdImage);
  MemoryFile memory(bytes);
  ASSERT_EQ(0, kept->Open(&memory.file, true));
  ASSERT_EQ(0, file->OpenFile((dir / "a.psd").c_str(), false));
  EXPECT_EQ(0, kept->FindLayer("b")->LoadChannelData());  // kept in memory: nothing to do
  PsdLayer* b = file->FindLayer("b");
  EXPECT_EQ(1, b->LoadChannelData());
  EXPECT_EQ(0, b->LoadChannelData());
  int a1 = -1, a2 = -1;
  Image fromKept = LoadLayer(kept->FindLayer("b"), &a1);
  Image fromLoaded = LoadLayer(b, &a2);
  EXPECT_EQ(0, a1);
  EXPECT_EQ(0, a2);
  EXPECT_EQ(fromKept.pixels, fromLoaded.pixels);
  EXPECT_EQ(1, b->FreeChannelData());
  EXPECT_EQ(0, b->FreeChannelData());
  Image again = LoadLayer(b, &a2);
  EXPECT_EQ(fromKept.pixels, again.pixels);
  EXPECT_EQ(kErrNotFound, file->OpenFile((dir / "missing.psd").c_str(), false));
  EXPECT_EQ(kErrInvalidParameter, file->Open(nullptr, true));
  TFile closed;
  EXPECT_EQ(kErrNotFound, file->Open(&closed, true));
  EXPECT_TRUE(Layers(file.Get()).empty());
}

TEST_F(PsdReader, ErrorSetAndFactory) {
  IErrorStrings* errors = nullptr;
  ASSERT_EQ(0, QorClient::CreateInstance(CLSID_QorLibrary, IID_ErrorStrings, reinterpret_cast<void**>(&errors), nullptr));
  QorPtr<IPsdImage> psd = imagetest::Make<IPsdImage>(CLSID_PsdLoader, IID_PsdImage);  // registers the set
  ErrorSet* set = errors->FindSet("PSD Loader");
  ASSERT_NE(nullptr, set);
  const char* texts[] = {"data in PSD file corrupt", "premature end of PSD image data",
                         "channel selected to load does not exist in this layer", "surface creation failed",
                         "couldn't lock surface"};
  ASSERT_EQ(5, set->entries.Count());
  for (int i = 0; i < 5; ++i) {
    EXPECT_STREQ(texts[i], set->entries[i]->text);
    EXPECT_TRUE(ErrorCodeIs(errors, set->base - i, i, "PSD Loader"));
  }
  errors->Release();
  void* other = nullptr;
  EXPECT_EQ(kErrUnknownType, psd->QueryInterface(IID_ImageLoader, &other, true, nullptr));
  EXPECT_EQ(nullptr, other);
  EXPECT_EQ(0, psd->QueryInterface(IID_PsdImage, &other, true, nullptr));
  EXPECT_EQ(psd.Get(), other);
  psd->Release();
}
