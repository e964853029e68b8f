// Building chains from scripted modules: every case gives the candidates,
// the url and the limit, and compares the answer, the line built and the
// calls the modules saw.
#include "testsupport/audio/AudioTestSupport.h"

namespace {

using audiotest::BoundTest;

// Expected answers: 0, a raw code, or a "MediaSystem" position (Ms(i)).
constexpr int Ms(int index) { return 1000 + index; }

// One module of a test chain. The role letter is read twice, by ClassOf for the class to create
// and by ChainOf for the add call, and both treat an unlisted letter as an endpoint. A new role
// therefore needs a case in both switches.
struct Candidate {
  char role;  // R reader, T tag filter, D decoder, F DSP filter, E endpoint
  // Space-separated key=value settings handed to Make. An entry such as fail=Connect:-7 makes that
  // call answer -7, while accept=none makes the module turn down what it is offered.
  const char* script;
};

// One row of the build table. The answer and the line are compared for every row, the call log
// only for rows that name calls.
struct BuildCase {
  const char* title;
  std::vector<Candidate> candidates;
  const char16_t* url;
  // The limit is inclusive: with 5, a reader costing 5 is built, while one costing 6 is refused
  // before its Open is called.
  int32_t maxScanCost;
  int rc;
  // Also checked when the build fails, where it holds what is left standing: error 14 leaves
  // {"r"}, error 15 leaves {"r", "d"}, and a refused connection leaves nothing.
  std::vector<std::string> line;
  // Left empty, the log is not looked at and the log field has no effect. Naming a call with an
  // empty log is a real check: it demands that the call was never made.
  std::vector<const char*> calls;  // the log entries compared (by call name)
  std::vector<std::string> log;
};

const char16_t* const kWav = u"file:///a.wav";
// The capital extension is deliberate test data: scripts say types=*.mp3, and rows that expect
// such a decoder to be tried first hold only if the match ignores case.
const char16_t* const kMp3 = u"file:///m/A.MP3";

// The order of candidates within a row matters, since ties go to the earlier one. Early accept in
// numbers: d1 matches the url and scores 80,20, so d2 with 100,100 is not even asked; once a tag
// filter is present, d2 is asked too and wins. Failure codes from CanHandle have a boundary: -255
// is turned into error 20, -256 comes back as it is. The endpoint is asked before the decoders,
// which is why a reader delivering PCM ends up in a line without one.
const BuildCase kBuildCases[] = {
    {"a reader tie keeps the first",
     {{'R', "name=r1"}, {'R', "name=r2"}, {'D', "name=d"}, {'E', "name=e"}}, kWav, 0, 0, {"r1", "d", "e"},
     {"CanRead", "Open"}, {"r1.CanRead(file:///a.wav)", "r2.CanRead(file:///a.wav)", "r1.Open(file:///a.wav)"}},
    {"a better later reader wins",
     {{'R', "name=r1 read=50,50"}, {'R', "name=r2 read=100,50"}, {'D', "name=d"}, {'E', "name=e"}}, kWav, 0, 0,
     {"r2", "d", "e"}, {"Open"}, {"r2.Open(file:///a.wav)"}},
    {"a reader whose CanRead fails is passed over",
     {{'R', "name=r1 read=100,100 fail=CanRead:-2"}, {'R', "name=r2 read=1,1"}, {'D', "name=d"}, {'E', "name=e"}},
     kWav, 0, 0, {"r2", "d", "e"}, {}, {}},
    {"no reader scores", {{'R', "name=r read=0,100"}, {'E', "name=e"}}, kWav, 0, Ms(kMsNoReader), {}, {}, {}},
    {"a scan cost equal to the limit is accepted",
     {{'R', "name=r cost=5"}, {'D', "name=d"}, {'E', "name=e"}}, kWav, 5, 0, {"r", "d", "e"}, {}, {}},
    {"a scan cost above the limit",
     {{'R', "name=r cost=6"}, {'D', "name=d"}, {'E', "name=e"}}, kWav, 5, Ms(kMsScanTooCostly), {}, {"Open"}, {}},
    {"the reader's scan cost failure", {{'R', "name=r fail=GetScanCost:-300"}, {'E', "name=e"}}, kWav, 5, -300, {},
     {}, {}},
    {"the reader's Open failure", {{'R', "name=r fail=Open:-7"}, {'E', "name=e"}}, kWav, 0, -7, {}, {}, {}},
    {"early accept of a matched decoder",
     {{'R', "name=r"}, {'D', "name=d1 types=*.mp3 score=80,20"}, {'D', "name=d2 score=100,100"},
      {'E', "name=e score=100,1"}},
     kMp3, 0, 0, {"r", "d1", "e"}, {"CanHandle"}, {"e.CanHandle(0,0)", "d1.CanHandle(80,20)", "e.CanHandle(100,1)"}},
    {"a tag filter moves the matched decoder out of early accept",
     {{'R', "name=r"}, {'T', "name=t accept=none"}, {'D', "name=d1 types=*.mp3 score=80,20"},
      {'D', "name=d2 score=100,100"}, {'E', "name=e score=100,1"}},
     kMp3, 0, 0, {"r", "d2", "e"}, {"CanHandle"},
     {"e.CanHandle(0,0)", "t.CanHandle(0,0)", "d1.CanHandle(80,20)", "d2.CanHandle(100,100)", "e.CanHandle(100,1)"}},
    {"matched decoders are tried before earlier unmatched ones",
     {{'R', "name=r"}, {'D', "name=d1 score=100,100"}, {'D', "name=d2 types=*.wav;*.mp3 score=100,100"},
      {'E', "name=e score=100,1"}},
     kMp3, 0, 0, {"r", "d2", "e"}, {"CanHandle"}, {"e.CanHandle(0,0)", "d2.CanHandle(100,100)", "e.CanHandle(100,1)"}},
    {"an equal later score keeps the earlier decoder",
     {{'R', "name=r"}, {'D', "name=d1 score=100,100"}, {'D', "name=d2 score=100,100"}, {'E', "name=e"}}, kWav, 0, 0,
     {"r", "d1", "e"}, {}, {}},
    {"nothing takes the bytes: error 14",
     {{'R', "name=r"}, {'D', "name=d accept=none"}, {'E', "name=e"}}, kWav, 0, Ms(kMsNoPlugin), {"r"}, {}, {}},
    {"the endpoint refuses the decoded audio: error 15",
     {{'R', "name=r"}, {'D', "name=d"}, {'E', "name=e accept=none"}}, kWav, 0, Ms(kMsEndpointRefusesFormat),
     {"r", "d"}, {}, {}},
    {"a decoder's CanHandle failure maps to error 20",
     {{'R', "name=r"}, {'D', "name=d fail=CanHandle:-7"}, {'E', "name=e"}}, kWav, 0, Ms(kMsFilterCanHandle), {}, {},
     {}},
    {"-255 still maps", {{'R', "name=r"}, {'D', "name=d fail=CanHandle:-255"}, {'E', "name=e"}}, kWav, 0,
     Ms(kMsFilterCanHandle), {}, {}, {}},
    {"-256 belongs to another set and is kept",
     {{'R', "name=r"}, {'D', "name=d fail=CanHandle:-256"}, {'E', "name=e"}}, kWav, 0, -256, {}, {}, {}},
    {"a decoder's GetInput failure maps to error 16",
     {{'R', "name=r"}, {'D', "name=d fail=GetInput:-1"}, {'E', "name=e"}}, kWav, 0, Ms(kMsFilterGetInput), {}, {}, {}},
    {"the line refusing state 4 at the endpoint test: error 22",
     {{'R', "name=r fail=StateChange4:-3"}, {'D', "name=d"}, {'E', "name=e"}}, kWav, 0,
     Ms(kMsEndpointFormatDetection), {}, {}, {}},
    {"the endpoint's GetInput failure: error 23",
     {{'R', "name=r"}, {'D', "name=d"}, {'E', "name=e fail=GetInput:-2"}}, kWav, 0, Ms(kMsEndpointGetInput), {}, {},
     {}},
    {"the endpoint's CanHandle failure: error 24",
     {{'R', "name=r"}, {'D', "name=d"}, {'E', "name=e fail=CanHandle:-2"}}, kWav, 0, Ms(kMsEndpointCanHandle), {}, {},
     {}},
    {"the last module's GetOutput failure: error 17",
     {{'R', "name=r fail=GetOutput:-1"}, {'D', "name=d"}, {'E', "name=e"}}, kWav, 0, Ms(kMsFilterGetOutput), {}, {},
     {}},
    {"the line refusing state 1 after a trial: error 18",
     {{'R', "name=r fail=StateChange1:-4"}, {'D', "name=d"}, {'E', "name=e"}}, kWav, 0, Ms(kMsFilterStateChange), {},
     {}, {}},
    {"a refused connection: error 3", {{'R', "name=r"}, {'D', "name=d fail=Connect:-1"}, {'E', "name=e"}}, kWav, 0,
     Ms(kMsModuleRefused), {}, {}, {}},
    {"a refused callback registration: error 21",
     {{'R', "name=r"}, {'D', "name=d callbacks=1 fail=Register:-1"}, {'E', "name=e"}}, kWav, 0,
     Ms(kMsFilterRegisterCallback), {}, {}, {}},
    {"DSP filters go in last, before the endpoint",
     {{'R', "name=r"}, {'D', "name=d"}, {'F', "name=f"}, {'E', "name=e"}}, kWav, 0, 0, {"r", "d", "f", "e"}, {}, {}},
    {"a tag filter that passes bytes becomes the source that is rewound",
     {{'R', "name=r"}, {'T', "name=t bytes=1"}, {'D', "name=d"}, {'E', "name=e"}}, kWav, 0, 0, {"r", "t", "d", "e"},
     {"SeekTo"}, {"r.SeekTo(0)", "r.SeekTo(0)", "t.SeekTo(0)", "t.SeekTo(0)"}},
    {"a reader delivering PCM goes straight to the endpoint",
     {{'R', "name=r out=pcm"}, {'D', "name=d"}, {'E', "name=e"}}, kWav, 0, 0, {"r", "e"}, {}, {}},
};

// Returns a reference to the class id itself, so it may be kept. The default covers 'E' as well as
// letters not listed.
const Guid& ClassOf(char role) {
  switch (role) {
    case 'R': return CLSID_TestReader;
    case 'T': return CLSID_TestTagFilter;
    case 'D': return CLSID_TestDecoder;
    case 'F': return CLSID_TestFilter;
    default: return CLSID_TestEndpoint;
  }
}

class ChainBuildTest : public BoundTest {
 protected:
  // A chain with the candidates added by role; the chain counts them.
  IAudioChain* ChainOf(const std::vector<Candidate>& candidates) {
    IAudioChain* chain = EmptyChain();
    for (const Candidate& c : candidates) {
      IAudioModule* m = Make(ClassOf(c.role), c.script);
      // Candidates are added in the order of the row, which the tie cases depend on. The results
      // are not checked, so a refused add would first show as a wrong line or answer.
      switch (c.role) {
        case 'R': chain->AddStreamReader(m); break;
        case 'T': chain->AddTagFilter(m); break;
        case 'D': chain->AddDecoder(m); break;
        case 'F': chain->AddFilter(m); break;
        default: chain->SetEndpoint(m); break;
      }
      // Gives back the count that came with Make, leaving the module's life to the chain; m must
      // not be used after this.
      m->Release();
    }
    // The caller owns this count and must release the chain, or its modules stay alive as well.
    return chain;
  }
  // Undoes Ms: 1003 becomes MediaSystemError(3), while 0 and -256 pass through. Raw codes in the
  // tables must stay below 1000, or they would be taken for positions.
  static int Expected(int rc) { return rc >= 1000 ? MediaSystemError(rc - 1000) : rc; }
};

TEST_F(ChainBuildTest, Cases) {
  for (const BuildCase& c : kBuildCases) {
    SCOPED_TRACE(c.title);
    IAudioChain* chain = ChainOf(c.candidates);
    // Drops what the modules logged while being created and added, so that only calls made by
    // Build are compared.
    log.Clear();
    EXPECT_EQ(Expected(c.rc), chain->Build(W(c.url), c.maxScanCost));
    EXPECT_EQ(c.line, Line(chain));
    // Without this test, rows that leave calls and log empty would still ask the log for a
    // comparison they don't intend.
    if (!c.calls.empty()) {
      EXPECT_EQ(c.log, log.Calls(c.calls));
    }
    chain->Release();
  }
}

// The chain has no endpoint in all three calls, so the first two also show that a missing url is
// reported ahead of a missing endpoint. An empty url and a null one get the same answer.
TEST_F(ChainBuildTest, RefusedWithoutUrlOrEndpoint) {
  IAudioChain* chain = ChainOf({{'R', "name=r"}, {'D', "name=d"}});
  EXPECT_EQ(kErrInvalidParameter, chain->Build(W(u""), 0));
  EXPECT_EQ(kErrInvalidParameter, chain->Build(nullptr, 0));
  EXPECT_EQ(MediaSystemError(kMsNoEndpoint), chain->Build(W(kWav), 0));
  chain->Release();
}

// The candidates must survive the first build to be usable in the second. Comparing the whole line
// catches modules left over from the first build, which would appear in it twice.
TEST_F(ChainBuildTest, BuildingAgainTearsTheOldLineDown) {
  IAudioChain* chain = ChainOf({{'R', "name=r"}, {'D', "name=d"}, {'E', "name=e"}});
  ASSERT_EQ(0, chain->Build(W(kWav), 0));
  ASSERT_EQ(0, chain->Build(W(kWav), 0));
  EXPECT_EQ((std::vector<std::string>{"r", "d", "e"}), Line(chain));
  chain->Release();
}

// One insertion into a finished line of r, d, e. Unlike in BuildCase, an empty connects list is
// compared too and means that no Connect took place.
struct InsertCase {
  const char* title;
  Candidate module;
  int rc;
  std::vector<std::string> line;
  std::vector<std::string> connects;  // the Connect calls of the insertion, in order
};

// The first row shows the pattern: f is connected on trial and disconnected with null, then
// connected for good, and e is connected again behind it. A refused trial is still followed by the
// null call. When the registration fails after the real connections, f is disconnected and e
// connected once more, which brings back r, d, e.
const InsertCase kInsertCases[] = {
    {"a filter goes in before the endpoint",
     {'F', "name=f"},
     0,
     {"r", "d", "f", "e"},
     {"f.Connect(in)", "f.Connect(null)", "f.Connect(in)", "e.Connect(in)"}},
    {"a filter that fits nowhere: error 3, the line unchanged",
     {'F', "name=f accept=none"},
     Ms(kMsModuleRefused),
     {"r", "d", "e"},
     {}},
    {"a byte filter is tried further back and goes in after the reader",
     {'T', "name=t"},
     0,
     {"r", "t", "d", "e"},
     {"t.Connect(in)", "t.Connect(null)", "t.Connect(in)", "d.Connect(in)"}},
    {"a refused trial connection answers its code",
     {'F', "name=f fail=Connect:-7"},
     -7,
     {"r", "d", "e"},
     {"f.Connect(in)=-7", "f.Connect(null)"}},
    {"a refused registration answers its code and restores the line",
     {'F', "name=f callbacks=1 fail=Register:-2"},
     -2,
     {"r", "d", "e"},
     {"f.Connect(in)", "f.Connect(null)", "f.Connect(in)", "e.Connect(in)", "f.Connect(null)", "e.Connect(in)"}},
    {"a module without an output pin answers its pin's code", {'E', "name=x"}, kErrNotFound, {"r", "d", "e"}, {}},
};

TEST_F(ChainBuildTest, InsertModuleCases) {
  for (const InsertCase& c : kInsertCases) {
    SCOPED_TRACE(c.title);
    IAudioChain* chain = ChainOf({{'R', "name=r"}, {'D', "name=d"}, {'E', "name=e"}});
    // The insertion needs a complete line, so a failed build ends the test here rather than giving
    // misleading results for the row.
    ASSERT_EQ(0, chain->Build(W(kWav), 0));
    IAudioModule* m = Make(ClassOf(c.module.role), c.module.script);
    // Build makes Connect calls of its own; they have to go before the insertion is measured.
    log.Clear();
    EXPECT_EQ(Expected(c.rc), chain->InsertModule(m));
    EXPECT_EQ(c.line, Line(chain));
    EXPECT_EQ(c.connects, log.Calls({"Connect"}));
    // After a refusal the chain holds no count of the module.
    if (c.rc != 0) {
      // AddRef answers the new count: the test's own plus this one makes 2. A 3 would mean that
      // the chain had kept the refused module.
      EXPECT_EQ(2, m->AddRef());
      m->Release();
    }
    // After a successful insertion the module lives on through the chain's count until the chain
    // is released below.
    m->Release();
    chain->Release();
  }
}

// The chain was never built, so there is no pair of neighbours to insert between. The answer is
// the same error 3 as for a filter that fits nowhere.
TEST_F(ChainBuildTest, InsertIntoAChainOfFewerThanTwoModules) {
  IAudioChain* chain = EmptyChain();
  IAudioModule* f = Make(CLSID_TestFilter, "name=f");
  EXPECT_EQ(MediaSystemError(kMsModuleRefused), chain->InsertModule(f));
  f->Release();
  chain->Release();
}

}  // namespace
