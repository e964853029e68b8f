// Pieces the playlist suites share: making records and playlists, reading a
// playlist's orders, a fixture with a playlist, and a listener that records
// every batch it is given.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/playlist/PlaylistEngine.h"
#include "platform/Thread.h"
#include "testsupport/TestSupport.h"
#include "testsupport/core/CoreTestSupport.h"

namespace playlisttest {

using testsupport::Narrow;
using testsupport::Wide;

// A record with a URL (and a title when given).
inline PlaylistItemInfo Item(const std::string& url, const std::string& title = "") {
  PlaylistItemInfo info;
  info.SetUrl(Wide(url));
  if (!title.empty()) info.SetTitle(Wide(title));
  return info;
}

inline PlaylistItemInfoList Items(const std::vector<PlaylistItemInfo>& items) {
  PlaylistItemInfoList list;
  for (const PlaylistItemInfo& i : items) list.Append(i);
  return list;
}

// n records "file:///<prefix><i>.mp3".
inline PlaylistItemInfoList Numbered(int n, const std::string& prefix = "song") {
  PlaylistItemInfoList list;
  for (int i = 0; i < n; ++i) list.Append(Item("file:///" + prefix + std::to_string(i) + ".mp3"));
  return list;
}

inline PlaylistUIDList Uids(const std::vector<PlaylistUID>& uids) {
  PlaylistUIDList list;
  for (PlaylistUID u : uids) list.Append(u);
  return list;
}

inline std::vector<PlaylistUID> Order(IPlaylist* p) {
  PlaylistUIDList list;
  uint32_t version = 0;
  p->GetCurrentList(&list, &version);
  return std::vector<PlaylistUID>(list.begin(), list.end());
}

// The shuffle order, walked from its first entry (bounded, so a broken order
// shows as a wrong answer instead of a hang).
inline std::vector<PlaylistUID> ShuffleOrder(IPlaylist* p) {
  std::vector<PlaylistUID> order;
  PlaylistUID uid = kNoUID;
  p->GetFirstUID(&uid, true);
  for (int guard = p->GetCount() + 1; uid != kNoUID && guard > 0; --guard) {
    order.push_back(uid);
    if (p->GetNextUID(uid, &uid, true) != kOk) break;
  }
  return order;
}

// A new playlist, counted once for the caller.
inline PlaylistEngine* NewPlaylist() {
  PlaylistEngine* p = new PlaylistEngine;
  p->AddRef();
  return p;
}

// A test with the framework bound (the playlists draw their UIDs from the
// core's counter) and a fresh playlist p.
class PlaylistFixture : public coretest::BoundCoreTest {
 protected:
  void SetUp() override {
    BoundCoreTest::SetUp();
    p = NewPlaylist();
  }
  void TearDown() override {
    if (p) p->Release();
    BoundCoreTest::TearDown();
  }
  PlaylistEngine* p = nullptr;
};

// Records every batch as text, and the threads it was called on.
class BatchRecorder final : public IPlaylistListener {
 public:
  void OnPlaylistChanged(const PlaylistChangeList* changes) override {
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<std::string> batch;
    if (!changes) {
      batch.push_back("null");
    } else {
      for (const PlaylistChange& c : *changes) {
        std::string line = PlaylistChangeTypeName(c.type);
        for (PlaylistUID u : c.ids) line += " " + std::to_string(u);
        if (c.type == PlaylistChangeType::kItemsAdded || c.type == PlaylistChangeType::kItemsMoved)
          line += " after " + std::to_string(static_cast<int32_t>(c.idAfter));
        batch.push_back(line);
      }
    }
    m_batches.push_back(batch);
    m_threads.insert(platform::CurrentThreadId());
    m_changed.notify_all();
  }
  // The batches seen once n have arrived.
  std::vector<std::vector<std::string>> WaitFor(size_t n) {
    std::unique_lock<std::mutex> guard(m_lock);
    m_changed.wait(guard, [&] { return m_batches.size() >= n; });
    return m_batches;
  }
  std::set<uint32_t> Threads() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_threads;
  }
  size_t Count() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_batches.size();
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<std::vector<std::string>> m_batches;
  std::set<uint32_t> m_threads;
};

}  // namespace playlisttest
