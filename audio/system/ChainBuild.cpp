// Building a chain's line of modules: Build, Append, InsertModule and the
// pattern test for decoders' file types.
#include <new>

#include "audio/system/AudioChain.h"
#include "audio/system/modulebase/AudioModuleBase.h"
#include "framework/foundation/PathUtils.h"

namespace {

// The basic range of codes is -1..-255; the error registry hands out the
// blocks below it.
constexpr int kLowestBasicRangeCode = -255;

// Worth of a pair of scores: their product as an unsigned 32-bit number
// (0 means the module cannot take the input).
uint32_t Worth(uint32_t s1, uint32_t s2) { return s1 * s2; }

bool SameChar(unsigned a, unsigned b, PatternCase letters) {
  return letters == PatternCase::kSensitive ? a == b : FoldCase(a) == FoldCase(b);
}

// The literal run pattern[0..length) (with "?" as a wildcard) against text.
bool RunMatches(const unsigned short* text, const unsigned short* run, int length, PatternCase letters) {
  for (int i = 0; i < length; ++i)
    if (run[i] != '?' && !SameChar(run[i], text[i], letters)) return false;
  return true;
}

}  // namespace

int MatchPattern(const unsigned short* text, const unsigned short* pattern, PatternCase letters, int length) {
  if (text == pattern) return kPatternMatches;
  if (!text) return kPatternDiffers;
  if (!pattern) return kPatternMissing;
  int n = TextLength(text);
  if (length >= 0 && length < n) n = length;
  const int pl = TextLength(pattern);
  if (n + 2 < pl) return kPatternDiffers;
  int t = 0;
  int p = 0;
  while (p < pl) {
    if (pattern[p] == '*') {
      const int runStart = p + 1;
      if (runStart == pl) return kPatternMatches;  // a final "*" takes the rest
      int runEnd = runStart;
      while (runEnd < pl && pattern[runEnd] != '*') ++runEnd;
      const int runLength = runEnd - runStart;
      if (runEnd == pl) {
        // The last run must be the end of the text, and lie after what is used up.
        if (runLength > n - t) return kPatternDiffers;
        return RunMatches(text + n - runLength, pattern + runStart, runLength, letters) ? kPatternMatches
                                                                                        : kPatternDiffers;
      }
      int found = -1;
      for (int s = t; s + runLength <= n && found < 0; ++s)
        if (RunMatches(text + s, pattern + runStart, runLength, letters)) found = s;
      if (found < 0) return kPatternDiffers;
      t = found + runLength;
      p = runEnd;
      continue;
    }
    if (t >= n) return kPatternDiffers;
    if (pattern[p] != '?' && !SameChar(pattern[p], text[t], letters)) return kPatternDiffers;
    ++p;
    ++t;
  }
  return t == n ? kPatternMatches : kPatternDiffers;
}

int AudioChain::MapCode(int code, int index) const {
  // A code of the basic range (-1..-255) says only that the module failed; the
  // set's entry says where. Codes of other sets (registered in blocks below
  // the basic range) are the module's own message.
  return (code < kOk && code >= kLowestBasicRangeCode) ? MediaSystemError(index) : code;
}

int AudioChain::Append(IAudioModule* module) {
  IAudioModule* previous = m_modules.Count() ? m_modules[m_modules.Count() - 1] : nullptr;
  if (!m_modules.Append(module)) return kErrOutOfMemory;
  module->AddRef();
  module->SetChain(this);
  if (!previous) return 0;

  IAudioOutputPin* out = nullptr;
  IAudioInputPin* in = nullptr;
  bool connected = previous->GetOutput(&out, 0) >= 0 && module->GetInput(&in, 0) >= 0 && out->Connect(in) >= 0 &&
                   in->Connect(out) >= 0;
  if (!connected) {
    if (out) out->Connect(nullptr);
    if (in) in->Connect(nullptr);
    m_modules.RemoveAt(m_modules.Count() - 1);
    module->Release();
    return MediaSystemError(kMsModuleRefused);
  }
  if (ICallbackSource* source = ModuleFace<ICallbackSource>(module, IID_CallbackSource)) {
    if (source->RegisterCallback(static_cast<ICallbackSink*>(this), 0) < 0)
      return MediaSystemError(kMsFilterRegisterCallback);
  }
  return 0;
}

int AudioChain::TestEndpoint(bool* accepted) {
  *accepted = false;
  IAudioModule* last = m_modules[m_modules.Count() - 1];
  if (m_endpoint->GetInputCount() <= 0 || last->GetOutputCount() <= 0) return 0;
  IAudioInputPin* in = nullptr;
  IAudioOutputPin* out = nullptr;
  uint32_t s1 = 0, s2 = 0;
  int rc = SetTrialState(kStateFormatDetection);
  if (rc < 0) return MapCode(rc, kMsEndpointFormatDetection);
  if ((rc = m_endpoint->GetInput(&in, 0)) < 0) return MapCode(rc, kMsEndpointGetInput);
  if ((rc = last->GetOutput(&out, 0)) < 0) return MapCode(rc, kMsFilterGetOutput);
  if ((rc = in->CanHandle(out, &s1, &s2)) < 0) return MapCode(rc, kMsEndpointCanHandle);
  if ((rc = SetTrialState(kStateStopped)) < 0) return MapCode(rc, kMsFilterStateChange);
  *accepted = Worth(s1, s2) != 0;
  return 0;
}

int AudioChain::TrialPass(const ModuleList& order, int matchedBound, IStreamReader* source, IAudioModule** best) {
  *best = nullptr;
  uint32_t bestWorth = 0;
  IAudioModule* last = m_modules[m_modules.Count() - 1];
  for (int pos = 0; pos < order.Count(); ++pos) {
    IAudioModule* candidate = order[pos];
    if (m_modules.Find(candidate) >= 0 || candidate->GetInputCount() <= 0 || last->GetOutputCount() <= 0) continue;
    IAudioInputPin* in = nullptr;
    IAudioOutputPin* out = nullptr;
    uint32_t s1 = 0, s2 = 0;
    int rc;
    if ((rc = candidate->GetInput(&in, 0)) < 0) return MapCode(rc, kMsFilterGetInput);
    if ((rc = last->GetOutput(&out, 0)) < 0) return MapCode(rc, kMsFilterGetOutput);
    if ((rc = SetTrialState(kStateFormatDetection)) < 0) return MapCode(rc, kMsFilterFormatDetection);
    if ((rc = in->CanHandle(out, &s1, &s2)) < 0) return MapCode(rc, kMsFilterCanHandle);
    if ((rc = SetTrialState(kStateStopped)) < 0) return MapCode(rc, kMsFilterStateChange);
    // Every trial may have read from the stream: the next one starts at 0.
    source->SeekTo(0);
    const uint32_t worth = Worth(s1, s2);
    if (worth > bestWorth) {
      bestWorth = worth;
      *best = candidate;
      // A clearly able candidate among the first positions (the tag filters
      // come first, then the pattern-matched decoders) ends the pass.
      if (s2 >= 20 && s1 >= 80 && pos < matchedBound) break;
    }
  }
  return 0;
}

int AudioChain::NoCandidateError() {
  IAudioModule* last = m_modules[m_modules.Count() - 1];
  bool decoded = false;
  IAudioOutputPin* out = nullptr;
  for (int k = 0; !decoded && last->GetOutput(&out, k) >= 0; ++k) {
    AudioFormatList formats;
    out->GetFormats(&formats);
    for (AudioFormat* f : formats) {
      if (f && f->type != FORMAT_ByteStream) decoded = true;
      if (f) f->Release();
    }
  }
  return MediaSystemError(decoded ? kMsEndpointRefusesFormat : kMsNoPlugin);
}

int AudioChain::Build(const unsigned short* url, int32_t maxScanCost) {
  if (!url || !url[0]) return kErrInvalidParameter;
  if (!m_endpoint) return MediaSystemError(kMsNoEndpoint);
  LoadModuleSettings(m_endpoint);
  if (m_modules.Count()) Teardown();
  IStreamReader* reader = nullptr;
  int rc = OpenReader(url, maxScanCost, &reader);
  if (rc < 0) return rc;
  if (reader->GetOutputCount() > 0 && (rc = DecodeUntilTheEndpointAccepts(url, reader)) < 0) return rc;
  for (IAudioModule* f : m_filters) InsertModule(f);
  return kOk;
}

int AudioChain::OpenReader(const unsigned short* url, int32_t maxScanCost, IStreamReader** opened) {
  IStreamReader* reader = nullptr;
  uint32_t readerWorth = 0;
  for (IAudioModule* m : m_readers) {
    LoadModuleSettings(m);
    IStreamReader* r = ModuleFace<IStreamReader>(m, IID_StreamReader);
    uint32_t s1 = 0, s2 = 0;
    if (!r || r->CanRead(url, &s1, &s2) < 0) continue;
    if (Worth(s1, s2) > readerWorth) {  // strictly: a tie keeps the earlier reader
      readerWorth = Worth(s1, s2);
      reader = r;
    }
  }
  if (!reader) return MediaSystemError(kMsNoReader);
  int rc = reader->GetScanCost(url);
  if (rc < 0) return rc;
  if (rc > maxScanCost) return MediaSystemError(kMsScanTooCostly);
  if ((rc = reader->Open(url)) < 0) return rc;
  Append(reader);
  *opened = reader;
  return kOk;
}

int AudioChain::TrialOrder(const unsigned short* url, ModuleList* order, int* matchedCount) {
  // The tag filters first, then the decoders whose file types match the url,
  // then the other decoders, each part in the order it was added.
  ModuleList matched;
  ModuleList others;
  for (IAudioModule* d : m_decoders) {
    LoadModuleSettings(d);
    bool match = false;
    if (IFileTypes* types = ModuleFace<IFileTypes>(d, IID_FileTypes)) {
      FileTypeList list;
      types->GetFileTypes(&list);
      for (int i = 0; i < list.Count() && !match; ++i)
        match = MatchPattern(url, list[i].pattern.Data(), PatternCase::kIgnored, kWholeText) == kPatternMatches;
    }
    if (!(match ? matched : others).Append(d)) return kErrOutOfMemory;
  }
  for (ModuleList* part : {&m_tagFilters, &matched, &others})
    for (IAudioModule* m : *part)
      if (!order->Append(m)) return kErrOutOfMemory;
  *matchedCount = matched.Count();
  return kOk;
}

int AudioChain::DecodeUntilTheEndpointAccepts(const unsigned short* url, IStreamReader* reader) {
  ModuleList order;
  int matchedCount = 0;
  int rc = TrialOrder(url, &order, &matchedCount);
  if (rc < 0) return rc;
  // The module trials read from the last module that passes bytes on; it is
  // rewound before each trial.
  IStreamReader* source = reader;
  bool byteStream = true;
  for (;;) {
    bool accepted = false;
    if ((rc = TestEndpoint(&accepted)) < 0) return TornDown(rc);
    if (accepted) return (rc = Append(m_endpoint)) < 0 ? TornDown(rc) : kOk;
    IAudioModule* best = nullptr;
    if ((rc = TrialPass(order, matchedCount, source, &best)) < 0) return TornDown(rc);
    // Nothing takes what the line delivers: the line stays as far as it got.
    if (!best) return NoCandidateError();
    if ((rc = Append(best)) < 0) return TornDown(rc);
    if (byteStream) {
      if (IStreamReader* passesBytes = ModuleFace<IStreamReader>(best, IID_StreamReader)) {
        source = passesBytes;
        source->SeekTo(0);
      } else {
        byteStream = false;
      }
    }
  }
}

int AudioChain::TornDown(int code) {
  Teardown();
  return code;
}

int AudioChain::TryPosition(IAudioModule* module, int k, IAudioInputPin* in, IAudioOutputPin* out, bool* fits) {
  *fits = false;
  IAudioOutputPin* before = nullptr;
  IAudioInputPin* after = nullptr;
  int rc;
  if ((rc = m_modules[k - 1]->GetOutput(&before, 0)) < 0) return rc;
  if ((rc = m_modules[k]->GetInput(&after, 0)) < 0) return rc;
  if ((rc = SetTrialState(kStateFormatDetection)) < 0) return rc;
  uint32_t a = 0, b = 0;
  if ((rc = in->CanHandle(before, &a, &b)) < 0) return rc;
  const uint32_t p1 = Worth(a, b);
  uint32_t p2 = 0;
  // A module that cannot take what module k-1 delivers is not connected for
  // the second question: its Connect would refuse and end the walk before the
  // positions nearer the reader were tried.
  if (p1 != 0) {
    module->SetChain(this);
    rc = in->Connect(before);
    if (rc >= 0) {
      uint32_t c = 0, d = 0;
      rc = after->CanHandle(out, &c, &d);
      p2 = Worth(c, d);
    }
    in->Connect(nullptr);
    module->SetChain(nullptr);
    if (rc < 0) return rc;
  }
  if ((rc = SetTrialState(kStateStopped)) < 0) return rc;
  *fits = p1 != 0 && p2 != 0;
  return 0;
}

int AudioChain::InsertModule(IAudioModule* module) {
  if (!module) return kErrInvalidParameter;
  LoadModuleSettings(module);
  IAudioInputPin* in = nullptr;
  IAudioOutputPin* out = nullptr;
  int rc;
  if ((rc = module->GetInput(&in, 0)) < 0) return rc;
  if ((rc = module->GetOutput(&out, 0)) < 0) return rc;
  if (m_modules.Count() < 2) return MediaSystemError(kMsModuleRefused);

  // From the endpoint back: as near to the endpoint as the module fits.
  int k = m_modules.Count() - 1;
  for (; k >= 1; --k) {
    bool fits = false;
    if ((rc = TryPosition(module, k, in, out, &fits)) < 0) {
      SetTrialState(kStateStopped);
      return rc;
    }
    if (fits) break;
  }
  if (k < 1) return MediaSystemError(kMsModuleRefused);

  if (!m_modules.InsertAt(k, module)) return kErrOutOfMemory;
  module->AddRef();
  module->SetChain(this);
  IAudioOutputPin* before = nullptr;
  IAudioInputPin* after = nullptr;
  bool afterTaken = false;
  rc = MediaSystemError(kMsModuleRefused);
  if (m_modules[k - 1]->GetOutput(&before, 0) >= 0 && m_modules[k + 1]->GetInput(&after, 0) >= 0 &&
      in->Connect(before) >= 0) {
    afterTaken = true;
    if (after->Connect(out) >= 0) {
      ICallbackSource* source = ModuleFace<ICallbackSource>(module, IID_CallbackSource);
      rc = source ? source->RegisterCallback(static_cast<ICallbackSink*>(this), 0) : 0;
      if (rc > 0) rc = 0;
    }
  }
  if (rc < 0) {
    // Not in the chain: the line is put back as it was.
    in->Connect(nullptr);
    if (afterTaken) after->Connect(before);
    module->SetChain(nullptr);
    m_modules.RemoveAt(k);
    module->Release();
  }
  return rc;
}
