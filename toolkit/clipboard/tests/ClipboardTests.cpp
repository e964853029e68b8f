// The clipboard as the CLIPBOARD selection of a private X server, checked with xclip: every
// character of a text set here reaches other programs, a text they set is read with its size, and
// every SetText takes the selection back.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/TString.h"
#include "platform/Time.h"
#include "testsupport/TestSupport.h"
#include "testsupport/x11/ChildProcess.h"
#include "toolkit/tests/GuiTestEnvironment.h"

namespace {

using Units = std::vector<unsigned short>;

Units Utf16(const std::string& utf8) {
  TString<unsigned short> w = testsupport::Wide(utf8);
  return Units(w.Chars(), w.Chars() + w.Length());
}

bool SetClipboard(const Units& text) {
  IClipboard* c = guitest::Clipboard();
  if (!c->Open()) return false;
  bool ok = c->SetText(text.data(), static_cast<int64_t>(text.size() * 2));
  c->Close();
  return ok;
}

// What the clipboard holds as this side reads it, with the size it reported.
bool ReadClipboard(Units* text, int64_t* size) {
  IClipboard* c = guitest::Clipboard();
  if (!c->Open()) return false;
  *size = c->GetTextSize();
  std::vector<unsigned short> buffer(static_cast<size_t>(*size / 2 + 1), 0xFFFF);
  bool ok = *size > 0 && c->GetText(buffer.data(), *size);
  c->Close();
  if (ok) text->assign(buffer.begin(), buffer.begin() + (*size / 2 - 1));
  return ok;
}

std::string XclipOut() {
  testsupport::ChildProcess xclip;
  if (!xclip.Start({"xclip", "-o", "-selection", "clipboard"}, "", true)) return "(xclip did not start)";
  if (xclip.Wait(10000) != 0) return "(xclip failed)";
  return xclip.Output();
}

// Text beyond Latin-1: accents, the euro sign, CJK and a character outside the basic plane.
const std::string kWideText =
    "Gr\xC3\xBC\xC3\x9F"
    "e \xE2\x82\xAC 42 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9D\x84\x9E";

}  // namespace

TEST(Clipboard, TextSetHereReachesOtherProgramsUnchanged) {
  std::string seen, second;
  Units back;
  int64_t size = 0;
  int code = guitest::RunLoopWith(
      [&] {
        ASSERT_TRUE(SetClipboard(Utf16(kWideText)));
        seen = XclipOut();
        ASSERT_TRUE(ReadClipboard(&back, &size));
        ASSERT_TRUE(SetClipboard(Utf16("second")));
        second = XclipOut();
      },
      0);
  EXPECT_EQ(0, code);
  EXPECT_EQ(kWideText, seen);
  EXPECT_EQ(Utf16(kWideText), back);
  EXPECT_EQ(static_cast<int64_t>((Utf16(kWideText).size() + 1) * 2), size);
  EXPECT_EQ("second", second);
}

TEST(Clipboard, TextSetByAnotherProgramIsReadWithItsSize) {
  const std::string theirs =
      "xclip \xE2\x82\xAC \xC3\xA7"
      "a";
  Units text;
  int64_t size = 0;
  bool emptyAfter = false;
  std::string retaken;
  guitest::RunLoopWith(
      [&] {
        testsupport::ChildProcess xclip;
        ASSERT_TRUE(xclip.Start({"xclip", "-i", "-quiet", "-selection", "clipboard"}, theirs));
        // Until xclip has taken the selection, the old text is there.
        for (int i = 0; i < 500 && !(ReadClipboard(&text, &size) && text == Utf16(theirs)); ++i) platform::SleepMs(10);
        // A SetText takes the selection back from xclip.
        ASSERT_TRUE(SetClipboard(Utf16("mine again")));
        retaken = XclipOut();
        xclip.Stop();
        // With no owner at all the clipboard is empty. Until the other xclip has taken the selection
        // it is still ours and not empty, so the wait is for its text.
        testsupport::ChildProcess other;
        ASSERT_TRUE(other.Start({"xclip", "-i", "-quiet", "-selection", "clipboard"}, "x"));
        Units seen;
        int64_t seenSize = 0;
        for (int i = 0; i < 500 && !(ReadClipboard(&seen, &seenSize) && seen == Utf16("x")); ++i) platform::SleepMs(10);
        ASSERT_EQ(Utf16("x"), seen);
        other.Stop();
        for (int i = 0; i < 500 && !emptyAfter; ++i) {
          emptyAfter = guitest::Clipboard()->IsEmpty();
          platform::SleepMs(10);
        }
      },
      0);
  EXPECT_EQ(Utf16(theirs), text);
  EXPECT_EQ(static_cast<int64_t>((Utf16(theirs).size() + 1) * 2), size);  // the terminating zero counts
  EXPECT_EQ("mine again", retaken);
  EXPECT_TRUE(emptyAfter);
}

// A text longer than one server request (2 MiB; xclip sends what exceeds its chunk of a request in
// pieces, the INCR way): the pieces are read whole.
TEST(Clipboard, LongTextsCrossWhole) {
  std::string theirs;
  for (int i = 0; theirs.size() < (2u << 20); ++i) theirs += "line " + std::to_string(i) + " \xE2\x82\xAC\n";
  Units text;
  int64_t size = 0;
  std::string seen;
  guitest::RunLoopWith(
      [&] {
        testsupport::ChildProcess xclip;
        ASSERT_TRUE(xclip.Start({"xclip", "-i", "-quiet", "-selection", "clipboard"}, theirs));
        for (int i = 0; i < 500 && !(ReadClipboard(&text, &size) && text.size() > 2); ++i) platform::SleepMs(10);
        xclip.Stop();
      },
      0);
  EXPECT_TRUE(Utf16(theirs) == text) << text.size() << " units of " << Utf16(theirs).size();
  EXPECT_EQ(static_cast<int64_t>((Utf16(theirs).size() + 1) * 2), size);
}

TEST(Clipboard, OpenedByOneThreadAtATime) {
  IClipboard* c = guitest::Clipboard();
  ASSERT_TRUE(c->Open());
  bool otherOpen = true, otherClose = true, otherSet = true;
  std::thread([&] {
    otherOpen = c->Open();
    otherClose = c->Close();
    const unsigned short t[] = {'a', 0};
    otherSet = c->SetText(t, 4);
  }).join();
  EXPECT_FALSE(otherOpen);
  EXPECT_FALSE(otherClose);
  EXPECT_FALSE(otherSet);
  EXPECT_TRUE(c->Close());
  EXPECT_FALSE(c->Close());
  EXPECT_EQ(0, c->GetTextSize());  // not open
}
