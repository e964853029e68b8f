// The edit element's editing rules: keys, typed characters, selection, undo and the secret mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/widgets/EditBuffer.h"

namespace {

using widgets::EditBuffer;

// Applies what an editing step made, as the element does through SetText.
void Take(EditBuffer* b, const std::optional<EditBuffer::Text>& made) {
  if (made) b->SetText(*made, false);
}
void Type(EditBuffer* b, const std::u16string& chars) {
  for (char16_t c : chars) {
    bool handled = false;
    Take(b, b->Character(c, &handled));
  }
}
void Key(EditBuffer* b, int32_t key, uint32_t modifiers = 0) { Take(b, b->KeyDown(key, modifiers).text); }
std::pair<int32_t, int32_t> Selection(const EditBuffer& b) {
  int32_t s = 0, e = 0;
  b.GetSelection(&s, &e);
  return {s, e};
}

TEST(EditBuffer, TypingInInsertAndOverwriteMode) {
  EditBuffer b;
  Type(&b, u"ab");
  Key(&b, widgets::kVkHome);
  Type(&b, u"c");
  EXPECT_EQ(u"cab", b.GetText());
  EXPECT_EQ(1, b.Caret());

  EditBuffer over;
  Type(&over, u"ab");
  Key(&over, widgets::kVkHome);
  Key(&over, widgets::kVkInsert);
  Type(&over, u"c");
  EXPECT_EQ(u"cb", over.GetText());
  Key(&over, widgets::kVkEnd);
  Type(&over, u"d");  // at the end overwriting appends
  EXPECT_EQ(u"cbd", over.GetText());

  bool handled = true;
  EXPECT_FALSE(b.Character(u'\t', &handled));  // control characters go on
  EXPECT_FALSE(handled);
  EXPECT_FALSE(b.CanUndo());  // typing is not undoable
}

TEST(EditBuffer, KeyMovesAndShiftSelections) {
  struct Case {
    const char* name;
    std::u16string text;
    int32_t caret;
    std::vector<std::pair<int32_t, uint32_t>> keys;
    int32_t caretAfter;
    std::pair<int32_t, int32_t> selection;
  };
  const uint32_t shift = widgets::kEditShift, control = widgets::kEditControl;
  const std::vector<Case> cases = {
      {"shift right x3 from 0", u"abcdef", 0, {{39, shift}, {39, shift}, {39, shift}}, 3, {0, 3}},
      {"right without shift clears", u"abcdef", 0, {{39, shift}, {39, shift}, {39, 0}}, 3, {-1, -1}},
      {"back to the anchor is no selection", u"abcdef", 2, {{39, shift}, {37, shift}}, 2, {-1, -1}},
      {"shift home from 4", u"abcdef", 4, {{36, shift}}, 0, {0, 4}},
      {"left at 0 stays", u"ab", 0, {{37, 0}}, 0, {-1, -1}},
      {"right at the end stays", u"ab", 2, {{39, 0}}, 2, {-1, -1}},
      {"control left stops on the space", u"one two", 7, {{37, control}}, 3, {-1, -1}},
      {"control left over spaces", u"one  two", 5, {{37, control}}, 0, {-1, -1}},
      {"control right stops on the next space", u"one two", 0, {{39, control}}, 3, {-1, -1}},
      {"control shift right selects the word", u"one two", 4, {{39, control | shift}}, 7, {4, 7}},
  };
  for (const Case& c : cases) {
    EditBuffer b;
    b.SetText(c.text, false);
    b.SetCaret(c.caret);
    for (auto [key, mods] : c.keys) Key(&b, key, mods);
    EXPECT_EQ(c.caretAfter, b.Caret()) << c.name;
    EXPECT_EQ(c.selection, Selection(b)) << c.name;
  }
}

TEST(EditBuffer, DeletingKeysAndTheirEdges) {
  EditBuffer b;
  b.SetText(u"abc", false);
  b.SetCaret(0);
  Key(&b, widgets::kVkBack);  // nothing before the caret
  EXPECT_EQ(u"abc", b.GetText());
  b.SetCaret(3);
  Key(&b, widgets::kVkDelete);  // nothing at the end
  EXPECT_EQ(u"abc", b.GetText());
  Key(&b, widgets::kVkBack);
  EXPECT_EQ(u"ab", b.GetText());
  EXPECT_EQ(2, b.Caret());
  b.SetCaret(0);
  Key(&b, widgets::kVkDelete);
  EXPECT_EQ(u"b", b.GetText());
  EXPECT_FALSE(b.CanUndo());
  // Over a selection both remove it, undoably.
  b.SetText(u"hello", false);
  ASSERT_TRUE(b.SetSelection(1, 4));
  Key(&b, widgets::kVkBack);
  EXPECT_EQ(u"ho", b.GetText());
  EXPECT_TRUE(b.CanUndo());
  EXPECT_FALSE(b.KeyDown(widgets::kVkZ, 0).handled);  // Z without Control goes on
  EXPECT_TRUE(b.KeyDown(widgets::kVkZ, widgets::kEditControl).undo);
  EXPECT_TRUE(b.KeyDown(widgets::kVkReturn, 0).enter);
}

TEST(EditBuffer, SelectionRangesAndReplacing) {
  EditBuffer b;
  b.SetText(u"hello world", false);  // eleven characters
  EXPECT_TRUE(b.SetSelection(2, 5));
  EXPECT_EQ(u"llo", b.SelectedText());
  EXPECT_FALSE(b.SetSelection(11, 11));  // start at the length
  EXPECT_FALSE(b.SetSelection(0, 12));   // end past it
  EXPECT_EQ(u"llo", b.SelectedText());   // the old selection stays
  EXPECT_TRUE(b.SetSelection(0, -1));    // all
  EXPECT_EQ(u"hello world", b.SelectedText());
  // A backwards range replaces nothing twice: the characters between are simply not taken.
  EXPECT_TRUE(b.SetSelection(5, 2));
  Take(&b, b.ReplaceSelection(u"X", true));
  EXPECT_EQ(u"helloX world", b.GetText());
  EXPECT_FALSE(b.ReplaceSelection(u"", true));  // empty insertion without a selection
  EditBuffer empty;
  EXPECT_FALSE(empty.SetSelection(0, -1));
}

TEST(EditBuffer, CutThenUndoRestoresAndTheUndoIsOneDeep) {
  EditBuffer b;
  b.SetText(u"hello world", true);
  ASSERT_TRUE(b.SetSelection(0, 6));
  ASSERT_TRUE(b.CanCopy());
  Take(&b, b.ReplaceSelection(u"", true));  // what Cut does after copying
  EXPECT_EQ(u"world", b.GetText());
  Take(&b, b.TakeUndo());
  EXPECT_EQ(u"hello world", b.GetText());
  EXPECT_EQ(11, b.Caret());
  EXPECT_FALSE(b.TakeUndo());
  // A change that is not undoable drops the undo.
  b.SetSelection(0, 1);
  Take(&b, b.ReplaceSelection(u"H", true));
  b.SetSelection(0, 1);
  Take(&b, b.ReplaceSelection(u"J", false));
  EXPECT_FALSE(b.CanUndo());
}

TEST(EditBuffer, ASecretRefusesCopyAndKeepsNoUndo) {
  EditBuffer b;
  b.SetText(u"pass", true);
  b.SetSelection(1, 3);
  ASSERT_TRUE(b.CanCopy());
  b.SetSecret(true);
  EXPECT_FALSE(b.CanCopy());
  Take(&b, b.ReplaceSelection(u"", true));
  EXPECT_EQ(u"ps", b.GetText());
  EXPECT_FALSE(b.CanUndo());
  EXPECT_FALSE(b.TakeUndo());
}

TEST(EditBuffer, PointerDragTakesTheCharacterUnderThePointer) {
  EditBuffer b;
  b.SetText(u"abcdef", false);
  b.PressAt(1);
  b.DragTo(3);
  EXPECT_EQ(std::make_pair(1, 4), Selection(b));
  b.DragTo(0);  // leftwards from the anchor
  EXPECT_EQ(std::make_pair(0, 1), Selection(b));
  EXPECT_TRUE(b.PressAt(2));  // a press drops the selection
  EXPECT_EQ(std::make_pair(-1, -1), Selection(b));
}

}  // namespace
