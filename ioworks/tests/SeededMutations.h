// The seeded mutations with which the ordinary test run drives a fuzz target:
// one to eight edits of a seed (a token inserted, a run erased, a byte
// replaced, a piece of the input repeated), and every 16th round a short input
// of random bytes instead. The same generator state gives the same inputs on
// every run, so a failure can be repeated.
#pragma once

#include <cstddef>
#include <random>
#include <string>

namespace iotest {

template <size_t N>
std::string Mutated(std::string s, int round, std::mt19937& random, const char* const (&tokens)[N]) {
  int edits = 1 + static_cast<int>(random() % 8);
  for (int k = 0; k < edits; ++k) {
    size_t at = s.empty() ? 0 : random() % (s.size() + 1);
    // clang-format off
    switch (random() % 4) {
      case 0: s.insert(at, tokens[random() % N]); break;
      case 1: if (at < s.size()) s.erase(at, 1 + random() % 16); break;
      case 2: if (at < s.size()) s[at] = static_cast<char>(random()); break;
      default: s.insert(at, s.substr(random() % (s.size() + 1), random() % 32)); break;
    }
    // clang-format on
  }
  if (round % 16 == 0) {
    s.resize(random() % 64);
    for (char& c : s) c = static_cast<char>(random());
  }
  return s;
}

}  // namespace iotest
