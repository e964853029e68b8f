// A save killed with SIGKILL in a process of its own, after each step of the
// save in turn: the process loaded its state from the temporary file of an
// earlier interrupted save (settings.xml missing, older or damaged), and the
// next load must find that state or the new one, never an older one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "ioworks/prefs/tests/PrefsTestSupport.h"

namespace prefstest {
namespace {

namespace fs = std::filesystem;
using Step = PreferenceSystem::SaveStep;

// What the child reports before its save starts; then each step's number.
constexpr uint8_t kLoaded = 0xFF;
// The child's exit codes when it is not killed.
constexpr int kSavedAll = 0, kLoadedWrongState = 2, kSaveFailed = 3;

struct Pipes {
  int report[2] = {-1, -1};  // child to parent: where it stands
  int go[2] = {-1, -1};      // parent to child: one byte per step to go on
};

// Reports `what` and waits for the parent's byte to go on (or its end of the pipe).
void Pause(const Pipes& p, uint8_t what) {
  if (write(p.report[1], &what, 1) != 1) _exit(kSaveFailed);
  uint8_t go;
  if (read(p.go[0], &go, 1) < 0) _exit(kSaveFailed);
}

// An accessor of the store with "zimbrel" open, counted once; null when the section is missing.
IPrefs* OpenZimbrel(PreferenceSystem& store) {
  IPrefs* accessor = new PrefsAccessor(store);
  accessor->AddRef();
  if (accessor->OpenSection(W(u"zimbrel"), false) == 0) return accessor;
  accessor->Release();
  return nullptr;
}

int32_t Volume(PreferenceSystem& store) {
  IPrefs* accessor = OpenZimbrel(store);
  int32_t volume = -1;
  if (accessor && accessor->GetLong(W(u"volume"), volume) != 0) volume = -1;
  if (accessor) accessor->Release();
  return volume;
}

// The saving process: loads (expecting `loaded`), sets `saved`, saves with a
// pause at every step, and ends without running anything of the test's.
[[noreturn]] void SaveInChild(const Pipes& p, int32_t loaded, int32_t saved) {
  close(p.report[0]);
  close(p.go[1]);
  auto* store = new PreferenceSystem(nullptr, nullptr);  // never destroyed: its final save is not this test's
  if (Volume(*store) != loaded) _exit(kLoadedWrongState);
  Pause(p, kLoaded);
  PreferenceSystem::SetSaveStepHook([](Step step, void* pipes) { Pause(*static_cast<Pipes*>(pipes), uint8_t(step)); },
                                    const_cast<Pipes*>(&p));
  IPrefs* accessor = OpenZimbrel(*store);
  if (!accessor || accessor->SetLong(W(u"volume"), saved) != 0 || store->Save(PreferenceSystem::SaveReport::kQuiet) != 0)
    _exit(kSaveFailed);
  _exit(kSavedAll);
}

// One run of the child, killed when it reports its `killAt`-th point (0: once
// loaded, before the save). The points it reported (kLoaded first); killed
// tells whether the kill came before it ended.
struct KilledSave {
  std::vector<uint8_t> reached;
  bool killed = false;
  int exitCode = -1;
};

KilledSave SaveAndKill(size_t killAt, int32_t loaded, int32_t saved) {
  KilledSave run;
  Pipes p;
  if (pipe(p.report) != 0 || pipe(p.go) != 0) {
    ADD_FAILURE() << "pipe";
    return run;
  }
  const pid_t child = fork();
  if (child == 0) SaveInChild(p, loaded, saved);
  close(p.report[1]);
  close(p.go[0]);
  uint8_t point;
  while (read(p.report[0], &point, 1) == 1) {
    run.reached.push_back(point);
    if (run.reached.size() == killAt + 1) {
      kill(child, SIGKILL);
      run.killed = true;
      break;
    }
    const uint8_t go = 1;
    if (write(p.go[1], &go, 1) != 1) break;
  }
  int status = 0;
  waitpid(child, &status, 0);
  close(p.report[0]);
  close(p.go[1]);
  if (run.killed) {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  } else {
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return run;
}

class PrefsKillTest : public PrefsTest {
 protected:
  // The folder holds exactly these files, the later ones newer.
  void Lay(const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& entry : fs::directory_iterator(Folder())) fs::remove(entry.path());
    const auto now = fs::file_time_type::clock::now();
    int age = static_cast<int>(files.size());
    for (const auto& [name, bytes] : files) {
      WriteFileBytes(Folder() + "/" + name, bytes);
      fs::last_write_time(Folder() + "/" + name, now - std::chrono::seconds(30 * age--));
    }
  }
};

TEST_F(PrefsKillTest, KilledAfterAnyStepOfASaveOfAStateLoadedFromTheTemporaryFile) {
  // Three states as saves write them.
  std::string written[3];
  {
    IPrefs* a = Open("zimbrel");
    for (int32_t v = 0; v < 3; ++v) {
      ASSERT_EQ(0, a->SetLong(W(u"volume"), v + 1));
      ASSERT_EQ(0, a->Save());
      written[v] = ReadFileBytes(Settings());
    }
  }
  accessors.clear();
  store.reset();
  const std::string v1 = written[0], v2 = written[1];
  // Where an interrupted save of state 2 over state 1 left the folder.
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // oldest first
  } cases[] = {
      {"killed between the two renames", {{"settings.xml.bak", v1}, {"settings.xml.tmp", v2}}},
      {"killed once the temporary file was written",
       {{"settings.xml.bak", v1}, {"settings.xml", v1}, {"settings.xml.tmp", v2}}},
      {"settings.xml damaged", {{"settings.xml.bak", v1}, {"settings.xml", "<prefs><sec"}, {"settings.xml.tmp", v2}}},
  };
  for (const auto& c : cases) {
    for (size_t killAt = 0;; ++killAt) {
      SCOPED_TRACE(testing::Message() << c.name << ", killed at point " << killAt);
      Lay(c.files);
      const KilledSave run = SaveAndKill(killAt, 2, 3);
      ASSERT_FALSE(run.reached.empty());
      ASSERT_EQ(kLoaded, run.reached.front()) << "the child did not load state 2";
      // Once the new temporary file holds all of the new state (a kill
      // leaves what was written to the kernel), it is what loads.
      const bool newer = run.reached.back() != kLoaded && run.reached.back() >= uint8_t(Step::kTemporaryFilled);
      Restart();
      EXPECT_EQ(newer ? 3 : 2, Volume(*store));
      // And a save from what was found loses nothing either.
      ASSERT_EQ(0, store->Save(PreferenceSystem::SaveReport::kQuiet));
      Restart();
      EXPECT_EQ(newer ? 3 : 2, Volume(*store));
      store.reset();
      if (!run.killed) {
        EXPECT_EQ(kSavedAll, run.exitCode);
        // The save put the loaded file in place before it wrote anything.
        const std::vector<uint8_t> expected = {kLoaded,
                                               uint8_t(Step::kLoadedOldFileMoved),
                                               uint8_t(Step::kLoadedTemporaryInPlace),
                                               uint8_t(Step::kEarlierTemporaryRemoved),
                                               uint8_t(Step::kTemporaryCreated),
                                               uint8_t(Step::kTemporaryFilled),
                                               uint8_t(Step::kTemporaryWritten),
                                               uint8_t(Step::kOldFileMoved),
                                               uint8_t(Step::kDone)};
        EXPECT_EQ(expected, run.reached);
        break;
      }
      ASSERT_LT(killAt, 20u) << "the save never ended";
    }
  }
}

}  // namespace
}  // namespace prefstest
