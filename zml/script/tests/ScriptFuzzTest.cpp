// The interpreter's fuzz target over seed scripts and a fixed set of seeded
// mutations of them: every input must end (with a value or a report), clean
// under the sanitizers.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "zml/script/ScriptRuntime.h"

// Runs the fuzz target inside gtest, first on the seeds as written, then on 3000 mutated copies.
// The target returns 0 for every input and aborts the process when its two runs differ, so no
// result is checked here.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

TEST(ScriptFuzz, SeedsAndSeededMutations) {
  const std::vector<std::string> seeds = {
      "$a = 1; $b = $a + 1;",
      "$f = \"return($params[0] + 1);\"; $f(4)",
      "if (0) { $x = 1; } else if ($y == 2) { $x = 2; } else { $x = {1, 2}[1]; }",
      "for ($i in 10 to 0 step -2) { $s |= $i | \",\"; } foreach ($e in {a: 1, b: 2}) { $t += $e; }",
      "$i = 0; while ($i < 5) { $i++; if ($i == 3) { return($i); } }",
      ":app.interfaces = {x: :math.Power(2, 10), y: :math.Log(2, 1024)}; :app.Funcs();",
      "$a = {1, {2, 3}}; $a[1][0] = \"#00000001\"; $a == {1, {2, 3}} xor !$a[0];",
      "/* c */ $s = \"a\\\"b\\n\"; // d\n $s | #0000002A | 0x1F | .5 | 1.2.3;",
      ":user.BroadcastScript(\"this.Name();\"); :console.Write(\"x\", \"debug\");",
      "$r = \"$r($params[0] + 1);\"; $r(0);",
  };
  for (const std::string& s : seeds) LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());

  const std::string alphabet = "$(){}[];,.:\"\\#+-*/%|=!<>&^~ \n\tabcxyz0189_";
  std::mt19937 rng(20261217);
  for (int round = 0; round < 3000; ++round) {
    std::string input = seeds[rng() % seeds.size()];
    const int edits = 1 + static_cast<int>(rng() % 6);
    // An erase can empty the text, and rng() % input.size() would then divide by zero.
    for (int e = 0; e < edits && !input.empty(); ++e) {
      const size_t at = rng() % input.size();
      switch (rng() % 4) {
        case 0:
          input[at] = alphabet[rng() % alphabet.size()];
          break;
        case 1:
          input.erase(at, 1 + rng() % 4);
          break;
        case 2:
          input.insert(at, 1, alphabet[rng() % alphabet.size()]);
          break;
        default:
          // Copies up to 11 bytes of the text back into it; the start stays below size(), so
          // substr cannot throw, and it cuts the length at the end.
          input.insert(at, input.substr(rng() % input.size(), rng() % 12));
          break;
      }
    }
    // Six edits add at most 6 * 11 = 66 bytes, so no input passes the 65536 bytes above which the
    // target returns without running it.
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  }
  script_runtime::Stop();
}
