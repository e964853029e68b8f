#pragma once
// EditHistory: the lines entered in a history edit (oldest first), browsed with Up and Down.
//
// Enter takes the current text as the newest line (an equal line, without regard to case, moves
// there instead of staying twice); at most kEditHistoryLimit lines are kept, the oldest going
// first. Browsing from the line being typed keeps that line as a provisional newest line, so Down
// comes back to it; Enter drops the provisional line before taking the text.
//
// Threading: none of its own (the key input's thread).

#include <optional>
#include <string>
#include <vector>

namespace widgets {

class EditHistory {
 public:
  using Text = std::u16string;

  void Enter(const Text& current);
  // The line to show after Up or Down; nothing when there is none.
  std::optional<Text> Up(const Text& current);
  std::optional<Text> Down(const Text& current);
  const std::vector<Text>& Lines() const { return m_lines; }

 private:
  std::optional<Text> At(int32_t index);

  std::vector<Text> m_lines;
  int32_t m_index = -1;  // -1 while not browsing
  bool m_provisional = false;
};

}  // namespace widgets
