// NetHeaderList: the stream's header lists (see INetHeaderList.h).
#pragma once

#include "framework/foundation/TArray.h"
#include "stream/INetHeaderList.h"

class NetHeaderList final : public INetHeaderList {
 public:
  NetHeaderList() = default;
  NetHeaderList(const NetHeaderList&) = delete;
  NetHeaderList& operator=(const NetHeaderList&) = delete;

  int Count() override { return m_pairs.Count(); }
  const char* Name(int index) override;
  const char* Value(int index) override;
  const char* Find(const char* name) override;
  int Set(const char* name, const char* value) override;
  int Append(const char* name, const char* value) override;
  int Remove(const char* name) override;
  void Clear() override { m_pairs.RemoveAll(); }
  int Render(TString<char>* out) override;

  // Appends a copy of every pair of another list, in order.
  int AppendAll(INetHeaderList& other);
  // True when a pair of that name exists (without case).
  bool Has(const char* name) { return FindIndex(name) != kNoIndex; }

 private:
  struct Pair {
    TString<char> name;
    TString<char> value;
  };
  static constexpr int kNoIndex = -1;
  // The first pair of that name; kNoIndex when none.
  int FindIndex(const char* name);

  TArray<Pair> m_pairs;
};
