/*
 * Checks that a Guid's text form is written in upper case without braces, is read back in either
 * case, and that text of another shape is refused.
 */
#include "framework/foundation/Guid.h"

#include <gtest/gtest.h>

#include "framework/IQorObject.h"

namespace {

TEST(Guid, TextFormRoundTripsAndRejectsBraces) {
  EXPECT_STREQ("50145CDE-CEA8-4041-B07E-337FAF511BFC", CLSID_QorLibrary.ToStringA().Chars());
  Guid g = kNullGuid;
  ASSERT_TRUE(g.FromStringA("50145cde-cea8-4041-b07e-337faf511bfc"));
  EXPECT_EQ(CLSID_QorLibrary, g);

  struct Case {
    const char* text;
  } bad[] = {{nullptr}, {""}, {"{50145CDE-CEA8-4041-B07E-337FAF511BFC}"}, {"50145CDE-CEA8-4041-B07E"},
             {"50145CDE_CEA8-4041-B07E-337FAF511BFC"}, {"xyz"}};
  for (const Case& c : bad) {
    // Starts from a real value, so a partial write before the refusal would show.
    Guid v = IID_QorRegistrar;
    EXPECT_FALSE(v.FromStringA(c.text)) << (c.text ? c.text : "(null)");
    EXPECT_EQ(IID_QorRegistrar, v);  // unchanged on failure
  }
}

}  // namespace
