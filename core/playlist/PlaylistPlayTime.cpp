// The play time of a playlist: the seconds of its entries, where an entry of
// unknown length counts as the average of the entries whose length is known,
// the duration type that says how sure that is, and the entry that plays at a
// given time.
//
// Result types: Unknown (3) until an entry contributes; Estimate (1) once an
// estimated length contributes or any entry had to be averaged; Verified (2)
// only when every entry walked contributed a verified length; Infinite (4)
// once an entry never ends, whatever follows it (a later estimate does not
// make a list with an endless stream finite).
#include <cmath>

#include "core/playlist/PlaylistEngine.h"
#include "core/playlist/PlaylistErrors.h"

namespace {

// The entry's own length: a duration of type Estimate or Verified that is a
// real length (finite, not negative). Anything else counts as unknown.
bool OwnLength(const PlaylistItemInfo& info, double* seconds) {
  if (!info.Has(kItemHasDuration | kItemHasDurationType)) return false;
  const DurationType type = info.GetDurationType();
  if (type != DurationType::kEstimate && type != DurationType::kVerified) return false;
  if (!std::isfinite(info.duration) || info.duration < 0.0f) return false;
  *seconds = info.duration;
  return true;
}

// Walked in list order: visited counts the entries walked, counted those
// whose own length was added to sum.
struct PlayTimeWalk {
  uint32_t visited = 0;
  uint32_t counted = 0;
  double sum = 0.0;
  DurationType type = DurationType::kUnknown;

  void Visit(const PlaylistItemInfo& info) {
    ++visited;
    if (!info.Has(kItemHasDurationType)) return;
    double seconds = 0.0;
    switch (info.GetDurationType()) {
      case DurationType::kInfinite:
        type = DurationType::kInfinite;
        return;
      case DurationType::kEstimate:
        if (!OwnLength(info, &seconds)) return;
        if (type != DurationType::kInfinite) type = DurationType::kEstimate;
        break;
      case DurationType::kVerified:
        if (!OwnLength(info, &seconds)) return;
        if (type == DurationType::kUnknown) type = DurationType::kVerified;
        break;
      default:  // none or Unknown: nothing to add
        return;
    }
    sum += seconds;
    ++counted;
  }

  // sum * visited / counted: the averaged entries count as the mean of the
  // counted ones, and the answer is an estimate. With nothing counted there
  // is no mean: the total is 0 (the type, Unknown or Infinite, says so).
  PlaylistEngine::PlayTime Result() const {
    if (visited == 0) return {0.0, DurationType::kVerified};
    if (counted == 0) return {0.0, type};
    if (counted == visited) return {sum, type};
    const DurationType averaged = type == DurationType::kVerified ? DurationType::kEstimate : type;
    return {sum * visited / counted, averaged};
  }
};

}  // namespace

PlaylistEngine::PlayTime PlaylistEngine::PlayTimeLocked(PlaylistUID stopUid) const {
  PlayTimeWalk walk;
  for (EntrySlot* s = m_list.First(); s; s = EntryBlockList::Next(s)) {
    if (stopUid != kNoUID && s->entry->Uid() == stopUid) break;
    walk.Visit(s->entry->info);
  }
  return walk.Result();
}

int PlaylistEngine::GetPlayTime(double* seconds, int32_t* durationType, PlaylistUID stopUid) {
  PlaylistOperation op(m_lock);
  const PlayTime time = PlayTimeLocked(stopUid);
  if (seconds) *seconds = time.seconds;
  if (durationType) *durationType = static_cast<int32_t>(time.type);
  return kOk;
}

int PlaylistEngine::GetTotalPlayTime(double* seconds, int32_t* durationType) {
  return GetPlayTime(seconds, durationType, kNoUID);
}

int PlaylistEngine::GetPlayTimeBefore(double* seconds, int32_t* durationType, PlaylistUID uid) {
  return GetPlayTime(seconds, durationType, uid);
}

int PlaylistEngine::GetSongAtTime(double time, bool fraction, PlaylistUID* uid, double* offset) {
  PlaylistOperation op(m_lock);
  const PlayTime total = PlayTimeLocked(kNoUID);
  if (total.type == DurationType::kUnknown || total.type == DurationType::kInfinite)
    return PlaylistError(kPlaylistErrPlayTimeUndefined);
  if (fraction) time *= total.seconds;
  // An entry without a length of its own lasts the mean of the list.
  const uint32_t count = m_list.Count();
  const double mean = count ? total.seconds / count : 0.0;
  double start = 0.0;
  for (EntrySlot* s = m_list.First(); s; s = EntryBlockList::Next(s)) {
    double length = mean;
    OwnLength(s->entry->info, &length);
    if (time <= start + length) {
      if (uid) *uid = s->entry->Uid();
      if (offset) *offset = time - start;
      return kOk;
    }
    start += length;
  }
  if (uid) *uid = kNoUID;
  return kOk;
}
