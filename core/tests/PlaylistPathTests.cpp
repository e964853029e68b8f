// Adding what a user names to a playlist: files, folders (in natural name
// order, links to folders followed once), wildcard patterns, playlist files
// read by the loader that accepts them, and http URLs; the UIDs collected;
// the answers for missing and blank paths; the manager as the media core
// hands it out and by playlist name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/managers/IPlaylistManager.h"
#include "core/playlistfiles/PlaylistLoaderManager.h"
#include "core/tests/PlaylistTestSupport.h"
#include "testsupport/core/CoreTestSupport.h"

namespace {

using namespace playlisttest;
namespace fs = std::filesystem;

// Each test gets an empty folder of its own beside the fresh playlist p. Files are laid out with
// Touch, the path goes in through Add, and Urls reads the playlist back in a form that does not
// depend on where the folder lies.
class AddPathTest : public PlaylistFixture {
 protected:
  void Touch(const std::string& relative, const std::string& text = "") {
    const std::string path = tree.dir + "/" + relative;
    fs::create_directories(fs::path(path).parent_path());
    testsupport::WriteFileBytes(path, text);
  }
  int Add(const std::string& path, PlaylistUIDList* uids = nullptr) {
    return LoaderManager().AddPath(p, Wide(path).Chars(), uids);
  }
  // The URLs of the playlist in order, the tree's folder written as "@".
  std::vector<std::string> Urls() {
    std::vector<std::string> urls;
    for (PlaylistUID uid : Order(p)) {
      PlaylistItemInfo info;
      p->GetUIDInfo(uid, &info);
      std::string url = Narrow(info.url);
      const size_t at = url.find(tree.dir);
      if (at != std::string::npos) url.replace(at, tree.dir.size(), "@");
      urls.push_back(url);
    }
    return urls;
  }

  testsupport::ScopedTempDir tree;
};

TEST_F(AddPathTest, AFolderAddsItsFilesAndTheEntriesOfItsPlaylistsInNameOrder) {
  Touch("a.mp3");
  Touch("sub/b.mp3");
  Touch("list.m3u", "#EXTM3U\n#EXTINF:10,X\nx.mp3\nhttp://h/s\n");
  Touch("10 ten.mp3");
  Touch("9 nine.mp3");
  PlaylistUIDList uids;
  // Four media files plus the two entries of list.m3u make six; the playlist file itself is not
  // counted. x.mp3 is not written to disk, yet it is added because the list names it.
  EXPECT_EQ(6, Add(tree.dir, &uids));
  // 9 comes before 10 because digits compare as numbers. The entries of list.m3u stand where that
  // file itself sorts, between a.mp3 and sub, and its relative x.mp3 is taken from the folder the
  // list lies in.
  EXPECT_EQ((std::vector<std::string>{"file://@/9 nine.mp3", "file://@/10 ten.mp3", "file://@/a.mp3", "file://@/x.mp3",
                                      "http://h/s", "file://@/sub/b.mp3"}),
            Urls());
  EXPECT_EQ(Order(p), std::vector<PlaylistUID>(uids.begin(), uids.end()));
  PlaylistItemInfo x;
  // uids follows the playlist order, so index 3 is x.mp3, whose title comes from the EXTINF line.
  ASSERT_EQ(kOk, p->GetUIDInfo(uids[3], &x));
  EXPECT_EQ("X", Narrow(x.title));
}

TEST_F(AddPathTest, TheTreeOfTheTaskAddsFour) {
  Touch("a.mp3");
  Touch("sub/b.mp3");
  Touch("list.m3u", "one.mp3\ntwo.mp3\n");
  EXPECT_EQ(4, Add(tree.dir));
  EXPECT_EQ((std::vector<std::string>{"file://@/a.mp3", "file://@/one.mp3", "file://@/two.mp3", "file://@/sub/b.mp3"}),
            Urls());
}

TEST_F(AddPathTest, LinksToFoldersAreFollowedOnceAndLoopsEnd) {
  Touch("a.mp3");
  Touch("sub/b.mp3");
  fs::create_directory_symlink("..", tree.dir + "/sub/up");          // back to the top
  fs::create_directory_symlink(".", tree.dir + "/sub/self");         // to itself
  fs::create_directory_symlink(tree.dir + "/sub", tree.dir + "/z");  // a second way into sub
  fs::create_symlink("nowhere.mp3", tree.dir + "/dangling.mp3");     // leads nowhere: left out
  fs::create_directories(tree.dir + "/elsewhere");
  testsupport::WriteFileBytes(tree.dir + "/elsewhere/c.mp3", "");
  fs::create_directory_symlink(tree.dir + "/elsewhere", tree.dir + "/sub/link");
  // The start is spelt through sub/.., yet the expected URLs carry no trace of that detour. One
  // each for a.mp3, b.mp3 and c.mp3 makes 3, though links offer further ways to them.
  EXPECT_EQ(3, Add(tree.dir + "/sub/.."));
  // elsewhere/ is reached first through its own name, so sub/link adds nothing.
  EXPECT_EQ((std::vector<std::string>{"file://@/a.mp3", "file://@/elsewhere/c.mp3", "file://@/sub/b.mp3"}), Urls());
}

TEST_F(AddPathTest, ADeepTreeStopsAtTheDepthLimit) {
  std::string deep;
  // The loop runs kMaxFolderDepth + 3 times, which puts deep.mp3 that many folders below the tree
  // and so past the limit.
  for (int i = 0; i <= kMaxFolderDepth + 2; ++i) deep += "d/";
  Touch(deep + "deep.mp3");
  Touch("d/shallow.mp3");
  // Passing the limit is not an error: the deep file is left out and the answer still counts what
  // was found above it.
  EXPECT_EQ(1, Add(tree.dir));
  EXPECT_EQ((std::vector<std::string>{"file://@/d/shallow.mp3"}), Urls());
}

TEST_F(AddPathTest, FilesPatternsStreamsAndErrors) {
  Touch("song.MP3");
  Touch("B.Mp3");
  Touch("note.txt");
  Touch("x.mp3/c.mp3");  // a folder whose name matches the pattern
  Touch("empty.m3u");
  Touch("m3u-in-disguise.pls", "#EXTM3U\nfrom-m3u.mp3\n");
  // Blanks around a path or URL are dropped, "*.mp3" also matches .MP3 and .Mp3, and a folder that
  // matches is added by its contents. A missing file is an error, while a pattern that finds
  // nothing answers 0, as an empty playlist does.
  struct {
    const char* what;
    std::string path;
    int answer;
    std::vector<std::string> urls;
  } cases[] = {
      {"a file of no playlist type", tree.dir + "/song.MP3", 1, {"file://@/song.MP3"}},
      {"a pattern, and folders that match it",
       "  " + tree.dir + "/*.mp3\t",
       3,
       {"file://@/B.Mp3", "file://@/song.MP3", "file://@/x.mp3/c.mp3"}},
      {"a PLS file of M3U text is read by the M3U loader",
       tree.dir + "/m3u-in-disguise.pls",
       1,
       {"file://@/from-m3u.mp3"}},
      {"an empty playlist adds nothing", tree.dir + "/empty.m3u", 0, {}},
      {"a stream with blanks around it",
       " \thttp://radio.example:8000/live \r\n",
       1,
       {"http://radio.example:8000/live"}},
      {"Windows-style separators", tree.dir + "\\x.mp3\\c.mp3", 1, {"file://@/x.mp3/c.mp3"}},
      {"a missing path", tree.dir + "/missing.mp3", kErrUnknownType, {}},
      {"a pattern in a missing folder", tree.dir + "/missing/*.mp3", 0, {}},
      {"a blank path", " \t ", kErrInvalidParameter, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptied before each case, so urls is the full content afterwards and an error case also
    // proves that nothing was added.
    ASSERT_EQ(kOk, p->RemoveAll());
    EXPECT_EQ(c.answer, Add(c.path));
    EXPECT_EQ(c.urls, Urls());
  }
  EXPECT_EQ(kErrInvalidParameter, LoaderManager().AddPath(p, nullptr, nullptr));
  EXPECT_EQ(kErrInvalidParameter, LoaderManager().AddPath(nullptr, Wide(tree.dir).Chars(), nullptr));

  // A relative path is taken from the current folder.
  const fs::path before = fs::current_path();
  fs::current_path(tree.dir);
  ASSERT_EQ(kOk, p->RemoveAll());
  // The dot parts are resolved before the URL is made: x.mp3/.. cancels out, which leaves the
  // absolute path of song.MP3.
  EXPECT_EQ(1, Add("./x.mp3/../song.MP3"));
  fs::current_path(before);
  EXPECT_EQ((std::vector<std::string>{"file://@/song.MP3"}), Urls());
}

TEST_F(AddPathTest, TheLoaderTableHoldsEveryFilterOfTheCategory) {
  TArray<LoaderTableEntry> table;
  ASSERT_EQ(kOk, LoaderManager().GetLoaderTable(&table));
  std::vector<std::string> rows;
  for (LoaderTableEntry& row : table) {
    rows.push_back(Narrow(row.pattern) + " " + row.description.Chars() + " " + std::to_string(row.priority));
    // Each row comes with a counted reference to its loader, which the caller has to release.
    row.loader->Release();
  }
  // In the category's order, as registered.
  EXPECT_EQ((std::vector<std::string>{"*.pls PLS Playlist Files 512", "*.m3u M3U Playlist Files 0",
                                      "*.xpl XPL Playlist Files 768"}),
            rows);
}

TEST_F(AddPathTest, TheMediaCoreHandsOutTheManagerAndFindsPlaylistsByName) {
  Touch("a.mp3");
  void* made = nullptr;
  ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_MediaCore, IID_MediaCore, &made, nullptr));
  IMediaCore* core = static_cast<IMediaCore*>(made);
  // The same class ID serves both objects; the interface ID is what picks the loader manager
  // instead of the core.
  ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_MediaCore, IID_PlaylistLoaderManager, &made, nullptr));
  IPlaylistLoaderManager* manager = static_cast<IPlaylistLoaderManager*>(made);
  ASSERT_EQ(kOk, core->GetPlaylistManager()->Manipulate(Wide("default"), true));
  PlaylistUIDList uids;
  // The name is matched without regard to case: the playlist was set up as "default".
  EXPECT_EQ(1, manager->AddPathToPlaylist(Wide("DEFAULT"), Wide(tree.dir + "/a.mp3").Chars(), &uids));
  EXPECT_EQ(1, uids.Count());
  EXPECT_EQ(kErrNotFound, manager->AddPathToPlaylist(Wide("nobody"), Wide(tree.dir).Chars(), nullptr));
  IPlaylist* playlist = nullptr;
  ASSERT_EQ(kOk, core->GetPlaylistManager()->Find(Wide("default"), &playlist));
  EXPECT_EQ(1, playlist->GetCount());
  playlist->Release();
  void* none = manager;
  // Asked directly, the manager does not answer to its own interface ID, although the media core
  // handed it out under that ID above.
  EXPECT_EQ(kErrUnknownType, manager->QueryInterface(IID_PlaylistLoaderManager, &none, true, nullptr));
  manager->Release();
  core->Shutdown();
  core->Release();
}

}  // namespace
