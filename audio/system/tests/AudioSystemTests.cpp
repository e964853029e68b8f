// The audio system through the framework: its class object, chains filled
// from the registered categories, the category walks and the default endpoint.
#include "audio/outputs/dsound/IDirectSoundOutput.h"
#include "testsupport/audio/AudioTestSupport.h"

namespace {

using audiotest::BoundTest;

class AudioSystemTest : public BoundTest {};

TEST_F(AudioSystemTest, ClassObject) {
  IQorLibrary* library = nullptr;
  ASSERT_TRUE(QorClient::GetLibrary(&library));
  IQorFactory* factory = nullptr;
  ASSERT_EQ(0, library->GetFactory(CLSID_AudioSystem, &factory));
  ASSERT_NE(nullptr, factory);
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(kErrUnknownType, factory->QueryInterface(IID_AudioSystem, &out, false, nullptr));
  EXPECT_EQ(kErrUnknownType, factory->CreateInstance(IID_AudioModule, &out, nullptr));
  EXPECT_EQ(nullptr, out);
  IPacketAllocator* a = nullptr;
  IPacketAllocator* b = nullptr;
  ASSERT_EQ(0, factory->CreateInstance(IID_PacketAllocator, reinterpret_cast<void**>(&a), nullptr));
  ASSERT_EQ(0, factory->CreateInstance(IID_PacketAllocator, reinterpret_cast<void**>(&b), nullptr));
  EXPECT_EQ(a, b);  // one pool per process
  EXPECT_EQ(kErrUnknownType, a->QueryInterface(IID_PacketAllocator, &out, false, nullptr));
  a->Release();
  b->Release();
  IAudioModule* d1 = nullptr;
  IAudioModule* d2 = nullptr;
  ASSERT_EQ(0, factory->CreateInstance(IID_DummyOutput, reinterpret_cast<void**>(&d1), nullptr));
  ASSERT_EQ(0, factory->CreateInstance(IID_DummyOutput, reinterpret_cast<void**>(&d2), nullptr));
  EXPECT_NE(d1, d2);
  d1->Release();
  d2->Release();
  factory->Release();
  library->Release();
  EXPECT_EQ(kErrUnknownType, system->QueryInterface(IID_AudioSystem, &out, false, nullptr));
}

TEST_F(AudioSystemTest, CreateChainFillsItsCandidatesFromTheCategories) {
  struct {
    bool withFilters;
    std::vector<std::string> line;
  } cases[] = {
      {false, {"reader", "tag", "decoder", "DummyOutput"}},
      // Only the filter class with an output pin is a candidate.
      {true, {"reader", "tag", "decoder", "filter", "DummyOutput"}},
  };
  for (const auto& c : cases) {
    IAudioChain* chain = system->CreateChain(c.withFilters);
    ASSERT_NE(nullptr, chain);
    IAudioModule* dummy = nullptr;
    ASSERT_EQ(0, QorClient::CreateInstance(CLSID_AudioSystem, IID_DummyOutput, reinterpret_cast<void**>(&dummy),
                                           nullptr));
    ASSERT_EQ(0, chain->SetEndpoint(dummy));
    dummy->Release();
    EXPECT_EQ(0, chain->Build(W(u"file:///a.wav"), 0));
    EXPECT_EQ(c.line, Line(chain));
    chain->Release();
  }
}

TEST_F(AudioSystemTest, CategoryWalks) {
  using Walk = int (IAudioSystem::*)(IAudioModule**, Guid*);
  struct {
    const char* title;
    Walk walk;
    std::vector<Guid> classes;
  } cases[] = {
      {"decoders", &IAudioSystem::GetNextDecoder, {CLSID_TestDecoder}},
      {"endpoints skip a class with outputs", &IAudioSystem::GetNextEndpoint, {CLSID_TestEndpoint}},
      {"readers", &IAudioSystem::GetNextStreamReader, {CLSID_TestReader}},
      {"filters with outputs", &IAudioSystem::GetNextFilter, {CLSID_TestFilter}},
      {"writers", &IAudioSystem::GetNextWriter, {CLSID_TestWriter}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    std::vector<Guid> seen;
    IAudioModule* module = nullptr;
    Guid clsid = kNullGuid;
    do {
      EXPECT_EQ(0, (system->*c.walk)(&module, &clsid));
      if (module) seen.push_back(clsid);
    } while (module && seen.size() < 10);
    EXPECT_EQ(c.classes, seen);
  }
  // A class that is not in the category ends the walk and releases the module.
  IAudioModule* foreign = Make(CLSID_TestReader, "");
  foreign->AddRef();
  Guid clsid = CLSID_TestReader;
  IAudioModule* module = foreign;
  EXPECT_EQ(0, system->GetNextDecoder(&module, &clsid));
  EXPECT_EQ(nullptr, module);
  EXPECT_EQ(0, foreign->Release());  // the walk dropped the other count
}

TEST_F(AudioSystemTest, DefaultEndpoint) {
  Guid clsid = kNullGuid;
  EXPECT_EQ(0, system->GetDefaultEndpoint(&clsid));
  EXPECT_EQ(CLSID_DirectSoundOutput, clsid);  // a fresh preference file on NT 5
  // That class is not installed: the first endpoint of the category is made.
  IAudioModule* endpoint = nullptr;
  ASSERT_EQ(0, system->CreateDefaultEndpoint(&endpoint));
  EXPECT_EQ("endpoint", NameOf(endpoint));
  endpoint->Release();

  EXPECT_EQ(0, system->SetDefaultEndpoint(CLSID_TestWriter));
  Rebind();  // saved, and kept over the system's choice
  EXPECT_EQ(0, system->GetDefaultEndpoint(&clsid));
  EXPECT_EQ(CLSID_TestWriter, clsid);
  ASSERT_EQ(0, system->CreateDefaultEndpoint(&endpoint));
  EXPECT_EQ("writer", NameOf(endpoint));
  endpoint->Release();
}

}  // namespace
