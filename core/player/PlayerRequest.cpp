/*
 * Merges a burst of queued moves, or of seeks within the entry, into one request. Nothing here
 * frees a request or signals its waiter: each one taken off the queue either survives or ends up
 * in the survivor's riders, so none is lost.
 */
#include "core/player/PlayerRequest.h"

namespace {

// e takes d's place: d and those riding on it ride on e.
PlayerRequest* Replace(PlayerRequest* d, PlayerRequest* e) {
  if (e->time == kNoSeekTime) e->time = d->time;
  e->riders.insert(e->riders.end(), d->riders.begin(), d->riders.end());
  d->riders.clear();
  e->riders.push_back(d);
  return e;
}

}  // namespace

PlayerRequest* FoldRequests(PlayerRequest* d, std::deque<PlayerRequest*>& queue) {
  if (d->IsMove()) {
    while (!queue.empty() && queue.front()->IsMove()) {
      PlayerRequest* e = queue.front();
      queue.pop_front();
      // Runs once, as the code is SeekTo afterwards. Next, Next, Previous gives steps 1, then 2,
      // then 1.
      if (d->code == kRequestNext || d->code == kRequestPrevious) {
        d->steps = d->code == kRequestNext ? 1 : -1;
        d->code = kRequestSeekTo;
        d->uid = kNoUID;
        d->time = kNoSeekTime;
        d->chainFlag = true;
        d->playAfter = false;
      }
      if (e->code == kRequestNext || e->code == kRequestPrevious) {
        d->steps += e->code == kRequestNext ? 1 : -1;
        d->riders.push_back(e);
      } else {
        d = Replace(d, e);
      }
    }
  } else if (d->IsSeekInEntry()) {
    while (!queue.empty() && queue.front()->IsSeekInEntry()) {
      PlayerRequest* e = queue.front();
      queue.pop_front();
      d = Replace(d, e);
    }
  }
  return d;
}
