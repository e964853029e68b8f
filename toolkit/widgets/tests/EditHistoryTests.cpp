// The history of entered lines: browsing, the line being typed kept, equal lines once, the bound.
#include <gtest/gtest.h>

#include <string>

#include "toolkit/IEditElement.h"
#include "toolkit/widgets/EditHistory.h"

namespace {

using widgets::EditHistory;

TEST(EditHistory, UpAndDownBrowseTheLinesAndKeepTheOneBeingTyped) {
  EditHistory h;
  h.Enter(u"a");
  h.Enter(u"b");
  EXPECT_EQ(u"b", h.Up(u"b").value());
  EXPECT_EQ(u"a", h.Up(u"b").value());
  EXPECT_EQ(u"a", h.Up(u"b").value());  // stays at the oldest
  EXPECT_EQ(u"b", h.Down(u"a").value());
  // Enter drops the provisional line and takes the text as the newest.
  h.Enter(u"c");
  EXPECT_EQ((std::vector<std::u16string>{u"a", u"b", u"c"}), h.Lines());
  EditHistory empty;
  EXPECT_FALSE(empty.Down(u"x"));
}

TEST(EditHistory, AnEqualLineMovesToTheEndAndTheOldestGoBeyondTheBound) {
  EditHistory h;
  h.Enter(u"Play");
  h.Enter(u"stop");
  h.Enter(u"play");  // equal without regard to case
  EXPECT_EQ((std::vector<std::u16string>{u"stop", u"play"}), h.Lines());
  for (int i = 0; i < kEditHistoryLimit + 10; ++i) h.Enter(u"line " + std::u16string(1, char16_t(u'A' + i % 26)) +
                                                        std::u16string(1, char16_t(u'a' + i / 26)));
  EXPECT_EQ(static_cast<size_t>(kEditHistoryLimit), h.Lines().size());
  EXPECT_EQ(u"line Ka", h.Lines().front());  // stop, play and the first ten of the 60 went
}

}  // namespace
