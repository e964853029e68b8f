// What a media chain reports and forwards: the stream information of the
// chain being heard, its properties, seeks within the entry, volume and
// balance, the pending position of a queued seek, and the entry records a
// chain fills with its times and tags.
#include <algorithm>
#include <cmath>

#include "audio/system/contract/IVolumeControl.h"
#include "audio/system/modulebase/MediaSystemErrors.h"
#include "core/player/IPlayer.h"
#include "core/player/MediaChain.h"
#include "framework/foundation/TextCompare.h"

namespace {

// The tags kept as tokens of an entry, in this order.
constexpr const char16_t* kTokenTags[] = {u"author", u"album", u"genre", u"year", u"track"};

// The lengths are compared first, so the loop below can index both texts by the same counter
// without running past either.
bool SameName(const TString<unsigned short>& a, const char16_t* b) {
  TString<unsigned short> wide;
  wide.AssignW(W(b));
  if (a.Length() != wide.Length()) return false;
  for (int i = 0; i < a.Length(); ++i)
    if (FoldTextCase(a[i]) != FoldTextCase(wide[i])) return false;
  return true;
}

// Keeps one token per name: the first token whose name matches, upper and lower case alike, gets
// the new value and keeps its own spelling of the name. Only when none matches is a token added at
// the end.
void SetToken(PlaylistItemInfo* info, const char16_t* name, const TString<unsigned short>& value) {
  for (TStringPair& pair : info->tokens)
    if (SameName(pair.name, name)) {
      pair.value = value;
      info->flags |= kItemHasTokens;
      return;
    }
  TString<unsigned short> key;
  key.AssignW(W(name));
  info->AddToken(key, value);
}

}  // namespace

// The caller must release the chain returned. The reference is taken while the list lock is still
// held, so the chain stays alive even if another thread unlists it right after. With no chain to
// choose, the answer is null and chainId is left as it was.
IAudioChain* MediaChain::ChosenChain(int32_t* chainId) {
  LockGuard list(m_listLock);
  ChainEntry* e = FindRole(kRoleCurrent);
  if (!e) e = FindRole(kRolePrepared);
  if (!e) return nullptr;
  e->chain->AddRef();
  if (chainId) *chainId = e->chainId;
  return e->chain;
}

int MediaChain::GetStreamInfo(ChainStreamInfo* out) {
  if (!out) return kErrInvalidParameter;
  IAudioChain* chain;
  IMediaChainOwner* owner;
  {
    // The state, the chain and the owner are read under one hold of the state lock so that they
    // belong together. ChosenChain takes the list lock inside it, which is the allowed order. The
    // chain and the owner are then asked with no lock held.
    LockGuard state(m_stateLock);
    chain = ChosenChain(nullptr);
    out->state = m_state;
    owner = m_owner;
  }
  out->volume = m_volume.load();
  out->balance = m_balance.load();
  const double pending = m_pendingPosition.load();
  if (chain) {
    out->currentStreamId = IntOf(chain, u"currentstreamid", 0);
    out->streamId = IntOf(chain, u"streamid", 0);
    // While a seek is queued its target is reported instead of the chain's own time, so the
    // position shown does not jump back until the seek is done.
    out->streamTime = pending != kNoPendingPosition ? pending : DoubleOf(chain, u"streamtime", 0);
    out->totalTime = DoubleOf(chain, u"totaltime", -1);
    // Written as a negation so that NaN, which fails every comparison, becomes 0 just as a
    // negative time does.
    if (!(out->streamTime >= 0)) out->streamTime = 0;
    out->totalTimeIsEstimate = IntOf(chain, u"totaltimeisestimate", 1) != 0 ? 1 : 0;
    chain->Release();
    return kOk;
  }
  out->streamTime = 0;
  out->totalTime = -1;
  out->totalTimeIsEstimate = 0;
  out->currentStreamId = 0;
  PlaylistItemInfo item;
  // With no chain listed, the stream id comes from the owner's current entry, or is 0 when there
  // is no owner or it has no entry to give.
  out->streamId = owner && owner->GetCurrentItem(&item) >= 0 ? int32_t(item.uid) : 0;
  return kOk;
}

// Properties ----------------------------------------------------------------------

int MediaChain::GetString(const unsigned short* name, TString<unsigned short>* out) {
  // The counted reference, not a lock, keeps the chain alive during the call, so a slow answer
  // does not hold up the list. The other property readers work the same way.
  IAudioChain* chain = ChosenChain(nullptr);
  if (!chain) return MediaSystemError(kMsWrongState);
  int rc = chain->GetMergedSettings()->GetString(name, out);
  chain->Release();
  return rc;
}

int MediaChain::GetInt(const unsigned short* name, int32_t* out) {
  int32_t chainId = 0;
  IAudioChain* chain = ChosenChain(&chainId);
  if (!chain) return MediaSystemError(kMsWrongState);
  int rc;
  TString<unsigned short> text;
  text.AssignW(name);
  // This one name is answered from the chain list, since the id belongs to the list entry; all
  // other names go to the chain's merged settings.
  if (CompareTextWithA(text, "currentchainid", TextCase::Ignore) == 0) {
    if (out) *out = chainId;
    rc = kOk;
  } else {
    rc = chain->GetMergedSettings()->GetInt(name, out);
  }
  chain->Release();
  return rc;
}

int MediaChain::GetDouble(const unsigned short* name, double* out) {
  IAudioChain* chain = ChosenChain(nullptr);
  if (!chain) return MediaSystemError(kMsWrongState);
  int rc = chain->GetMergedSettings()->GetDouble(name, out);
  chain->Release();
  return rc;
}

int MediaChain::EnumProperties(PropertyList* list) {
  IAudioChain* chain = ChosenChain(nullptr);
  if (!chain) return MediaSystemError(kMsWrongState);
  int rc = chain->GetMergedSettings()->EnumProperties(list);
  chain->Release();
  return rc;
}

// Calls every listed chain with the list lock held and folds the answers into one: the last
// success, or the first chain's error if none succeeded. Answers of -5, 3, -7 give 3; -5, -7 give
// -5. An empty list gives kOk.
int MediaChain::ToEveryChain(int (*call)(IModuleSettings*, const void*), const void* args) {
  LockGuard list(m_listLock);
  int answer = kOk;
  bool first = true;
  for (ChainEntry& e : m_chains) {
    const int rc = call(e.chain->GetMergedSettings(), args);
    if (first || rc >= 0) answer = rc;
    first = false;
  }
  return answer;
}

namespace {

// Carries a setter's arguments through the untyped pointer of ToEveryChain, whose plain function
// pointer rules out lambdas with captures. The texts are borrowed, which is enough because the
// calls are over before the setter returns.
struct NamedValue {
  const unsigned short* name;
  const unsigned short* text;
  int32_t integer;
  double real;
};

}  // namespace

int MediaChain::SetString(const unsigned short* name, const unsigned short* value) {
  const NamedValue v{name, value, 0, 0};
  return ToEveryChain(
      [](IModuleSettings* s, const void* a) {
        const NamedValue* v = static_cast<const NamedValue*>(a);
        return s->SetString(v->name, v->text);
      },
      &v);
}

int MediaChain::SetInt(const unsigned short* name, int32_t value) {
  const NamedValue v{name, nullptr, value, 0};
  return ToEveryChain(
      [](IModuleSettings* s, const void* a) {
        const NamedValue* v = static_cast<const NamedValue*>(a);
        return s->SetInt(v->name, v->integer);
      },
      &v);
}

int MediaChain::SetDouble(const unsigned short* name, double value) {
  const NamedValue v{name, nullptr, 0, value};
  return ToEveryChain(
      [](IModuleSettings* s, const void* a) {
        const NamedValue* v = static_cast<const NamedValue*>(a);
        return s->SetDouble(v->name, v->real);
      },
      &v);
}

int MediaChain::SendFilterMessage(const unsigned short* text, int32_t value) {
  const NamedValue v{text, nullptr, value, 0};
  return ToEveryChain(
      [](IModuleSettings* s, const void* a) {
        const NamedValue* v = static_cast<const NamedValue*>(a);
        return s->SendMessage(v->name, v->integer);
      },
      &v);
}

// Seeks, volume, the pending position -----------------------------------------------

int MediaChain::SeekTime(double seconds, int32_t flag) {
  LockGuard state(m_stateLock);
  if (m_state == kChainStopped) return MediaSystemError(kMsWrongState);
  LockGuard list(m_listLock);
  ChainEntry* current = FindRole(kRoleCurrent);
  if (!current) return kOk;
  if (seconds < 0) {
    // Counted back from the end, which must be known.
    const double total = DoubleOf(current->chain, u"totaltime", -1);
    if (!(total >= 0)) return MediaSystemError(kMsCannotSeek);
    // With a total of 200 seconds, -30 seeks to 170, and -250 stops at 0 instead of going below
    // the start.
    seconds = std::fmax(0.0, total + seconds);
  }
  // Counted before the chain is called: SeekDone never counts past the seeks issued, so a flush
  // arriving during the call would otherwise be lost.
  ++m_seeksIssued;
  const int rc = current->chain->Seek(seconds, flag, true);
  if (rc < 0) SeekDone();  // a refused seek flushes nothing
  return rc;
}

// True once no seek is outstanding and at least one was issued after the pending position was set.
// With 3 issued, 2 done and 2 issued before the position, this call makes it 3 done and answers
// true; had all 3 come before the position, it would answer false. A failed exchange reloads the
// done count, so the limit is worked out afresh each round.
bool MediaChain::SeekDone() {
  uint64_t done = m_seeksDone.load();
  uint64_t next;
  do {
    next = std::min(done + 1, m_seeksIssued.load());  // flushes of other causes count for nothing
  } while (!m_seeksDone.compare_exchange_weak(done, next));
  const uint64_t issued = m_seeksIssued.load();
  return next >= issued && issued > m_seeksBeforePending.load();
}

int MediaChain::SetVolume(double volume) {
  LockGuard list(m_listLock);
  for (ChainEntry& e : m_chains) {
    IVolumeControl* control = nullptr;
    if (e.chain->FindVolumeControl(&control) >= 0 && control) {
      control->SetVolume(volume);
      control->Release();
    }
  }
  // Kept even when no chain is listed or none has a volume control, as GetStreamInfo reports this
  // value and not a chain's.
  m_volume = volume;
  return kOk;
}

int MediaChain::SetBalance(double balance) {
  LockGuard list(m_listLock);
  for (ChainEntry& e : m_chains) {
    void* face = nullptr;
    IVolumeControl* control = nullptr;
    // The chain itself is asked for the control first, and only if it has none is one looked for
    // inside it. Either way the reference is dropped below.
    if (e.chain->QueryInterface(IID_VolumeControl, &face, true, nullptr) >= 0 && face)
      control = static_cast<IVolumeControl*>(face);
    else if (e.chain->FindVolumeControl(&control) < 0)
      control = nullptr;
    if (control) {
      control->SetBalance(balance);
      control->Release();
    }
  }
  m_balance = balance;
  return kOk;
}

int MediaChain::SetPendingPosition(double seconds) {
  if (seconds == kNoPendingPosition) {
    // No position: every hold is let go (what the player does once a seek is
    // done or refused).
    m_pendingHolds = 0;
    m_pendingPosition = kNoPendingPosition;
    return 0;
  }
  // Noted before the position is stored, so that only a seek issued after this point can make
  // SeekDone ask for the position to be cleared.
  m_seeksBeforePending = m_seeksIssued.load();
  m_pendingPosition = seconds;
  return m_pendingHolds.fetch_add(1) + 1;
}

// Drops one hold and returns those left; the position goes with the last. From 2 holds the first
// call returns 1 and keeps the position, the second returns 0 and clears it. A call with no hold
// would reach -1, so the count is put back to 0.
int MediaChain::ReleasePendingPosition() {
  int n = m_pendingHolds.fetch_sub(1) - 1;
  if (n <= 0) {
    m_pendingHolds = 0;
    n = 0;
    m_pendingPosition = kNoPendingPosition;
  }
  return n;
}

// Entry records ---------------------------------------------------------------------

int MediaChain::UpdateItemInfo(PlaylistItemInfo* info) {
  if (!info) return kErrInvalidParameter;
  ChainStreamInfo stream = {};
  int rc = GetStreamInfo(&stream);
  if (rc < 0) return rc;
  // A record of another entry is refused before anything in it is changed.
  if (info->uid != PlaylistUID(stream.streamId)) return kErrUnknown;
  IAudioChain* chain = ChosenChain(nullptr);
  // Reached when the stream id matched through the owner's entry but no chain is listed to read
  // tags from.
  if (!chain) return kErrUnknown;
  // A duration already verified is not overwritten, not even by the chain's own figure.
  if (!(info->Has(kItemHasDurationType) && info->GetDurationType() == DurationType::kVerified)) {
    if (stream.totalTime >= 0) {
      info->SetDuration(float(stream.totalTime));
      info->SetDurationType(stream.totalTimeIsEstimate ? DurationType::kEstimate : DurationType::kVerified);
    } else {
      info->SetDurationType(DurationType::kUnknown);
    }
  }
  IModuleSettings* merged = chain->GetMergedSettings();
  TString<unsigned short> text;
  // A tag the chain does not answer leaves the record's present value alone, unlike
  // ItemInfoFromChain, which empties the fields first.
  if (merged->GetString(W(u"title"), &text) >= 0) info->SetTitle(text);
  if (merged->GetString(W(u"artist"), &text) >= 0) info->SetArtist(text);
  for (const char16_t* tag : kTokenTags)
    if (merged->GetString(W(tag), &text) >= 0) SetToken(info, tag, text);
  info->SetScanState(stream.totalTimeIsEstimate ? ScanState::kBasic : ScanState::kComplete);
  chain->Release();
  return kOk;
}

int MediaChain::ItemInfoFromChain(PlaylistItemInfo* info, IAudioChain* chain) {
  if (!info || !chain) return kErrInvalidParameter;
  IModuleSettings* merged = chain->GetMergedSettings();
  int32_t uid = 0;
  TString<unsigned short> url;
  // Both the id and the address must be read before the record is touched, so a failure returns
  // with it unchanged.
  int rc = merged->GetInt(W(u"streamid"), &uid);
  if (rc >= 0) rc = merged->GetString(W(u"url"), &url);
  if (rc < 0) return rc;
  info->uid = PlaylistUID(uid);
  info->flags &= ~uint32_t(0xFF0);
  // Emptied here so that the plain AddToken below cannot leave a second token of the same name.
  info->tokens.RemoveAll();
  info->SetUrl(url);
  TString<unsigned short> text;
  info->title = TString<unsigned short>();
  info->artist = TString<unsigned short>();
  if (merged->GetString(W(u"title"), &text) >= 0) info->SetTitle(text);
  if (merged->GetString(W(u"artist"), &text) >= 0) info->SetArtist(text);
  double total = -1;
  if (merged->GetDouble(W(u"totaltime"), &total) < 0 || total < 0) {
    info->SetDurationType(DurationType::kUnknown);
  } else {
    int32_t estimate = 1;
    // Without an answer the time counts as an estimate, so it is not marked verified on the
    // chain's silence.
    if (merged->GetInt(W(u"totaltimeisestimate"), &estimate) < 0) estimate = 1;
    info->SetDuration(float(total));
    info->SetDurationType(estimate ? DurationType::kEstimate : DurationType::kVerified);
  }
  for (const char16_t* tag : kTokenTags)
    if (merged->GetString(W(tag), &text) >= 0) {
      TString<unsigned short> key;
      key.AssignW(W(tag));
      info->AddToken(key, text);
    }
  // The record leaves here with no scan state, whereas UpdateItemInfo sets one.
  info->flags &= ~uint32_t(kItemScanStateMask | kItemHasScanState);
  return kOk;
}
