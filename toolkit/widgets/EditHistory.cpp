/*
 * Keeps the list of entered lines and an index into it. Enter commits a line and ends browsing; Up
 * and Down move the index, first parking the text being typed at the end of the list, and fetch
 * the line through At. The caller hands in the text on screen each time, since nothing here reads
 * the edit.
 */
#include "toolkit/widgets/EditHistory.h"

#include <algorithm>

#include "toolkit/IEditElement.h"

namespace widgets {

namespace {

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c; }

bool SameLine(const std::u16string& a, const std::u16string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
           return Lower(x) == Lower(y);
         });
}

}  // namespace

void EditHistory::Enter(const Text& current) {
  if (m_provisional && !m_lines.empty()) m_lines.pop_back();
  m_provisional = false;
  m_lines.erase(std::remove_if(m_lines.begin(), m_lines.end(), [&](const Text& l) { return SameLine(l, current); }),
                m_lines.end());
  m_lines.push_back(current);
  // Kept to a bound: a command line used for days does not grow without end.
  if (m_lines.size() > static_cast<size_t>(kEditHistoryLimit))
    m_lines.erase(m_lines.begin(), m_lines.end() - kEditHistoryLimit);
  m_index = -1;
}

std::optional<EditHistory::Text> EditHistory::At(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= m_lines.size()) return std::nullopt;
  return m_lines[static_cast<size_t>(index)];
}

std::optional<EditHistory::Text> EditHistory::Up(const Text& current) {
  const int32_t count = static_cast<int32_t>(m_lines.size());
  if (m_index == -1 || (m_provisional && m_index == count - 1)) {
    if (m_index == -1) {
      m_lines.push_back(current);
    } else {
      // The typed text may have been edited since it was parked, so it is taken again in place,
      // without a second copy.
      m_lines.back() = current;
    }
    m_provisional = true;
    // With lines a and b and x being typed, the list becomes a, b, x and the index 1, so b shows.
    // With nothing entered the index is 0 and x itself comes back.
    m_index = std::max(0, static_cast<int32_t>(m_lines.size()) - 2);
  } else if (m_index > 0) {
    --m_index;
  }
  return At(m_index);
}

std::optional<EditHistory::Text> EditHistory::Down(const Text& current) {
  if (m_index == -1) {
    if (m_lines.empty()) return std::nullopt;
    m_index = static_cast<int32_t>(m_lines.size()) - 1;
    m_provisional = true;
    m_lines.push_back(current);
  } else if (m_index + 1 < static_cast<int32_t>(m_lines.size())) {
    ++m_index;
  }
  return At(m_index);
}

}  // namespace widgets
