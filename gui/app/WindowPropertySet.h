// WindowPropertySet and LaunchPlacement: what the application state keeps per interface window
// (gui/IWindowPropertySet.h).
//
// Threading: one lock per map of the set; a placement is read and written on the GUI thread.
#pragma once

#include <cstring>
#include <map>
#include <mutex>

#include "framework/foundation/QorObject.h"
#include "gui/IWindowPropertySet.h"

namespace gui {

// Keys are ordered by their bytes.
struct GuidLess {
  bool operator()(const Guid& a, const Guid& b) const { return std::memcmp(&a, &b, sizeof(Guid)) < 0; }
};

class WindowPropertySet final : public QorObject<WindowPropertySet, IWindowPropertySet> {
 public:
  static constexpr Face kFaces[] = {Face::Of<IWindowPropertySet>(IID_WindowPropertySet)};

  int SetText(const Guid& key, const TString<unsigned short>& text) override;
  int GetText(const Guid& key, TString<unsigned short>* out) override;
  int RemoveText(const Guid& key) override;
  int SetNumber(const Guid& key, int32_t value) override;
  int GetNumber(const Guid& key, int32_t* out) override;
  int RemoveNumber(const Guid& key) override;
  int SetSecondNumber(const Guid& key, int32_t value) override;
  int GetSecondNumber(const Guid& key, int32_t* out) override;
  int RemoveSecondNumber(const Guid& key) override;
  int SetObject(const Guid& key, IQorObject* object) override;
  int GetObject(const Guid& key, IQorObject** out) override;
  int RemoveObject(const Guid& key) override;

 private:
  friend QorObject;
  ~WindowPropertySet();

  template <class V>
  struct Map {
    std::mutex lock;
    std::map<Guid, V, GuidLess> values;
  };
  template <class V>
  static int Set(Map<V>& map, const Guid& key, const V& value);
  template <class V>
  static int Get(Map<V>& map, const Guid& key, V* out);
  template <class V>
  static int Remove(Map<V>& map, const Guid& key);

  Map<TString<unsigned short>> m_texts;
  Map<int32_t> m_numbers;
  Map<int32_t> m_secondNumbers;
  Map<QorPtr<IQorObject>> m_objects;
};

class LaunchPlacement final : public QorObject<LaunchPlacement, ILaunchPlacement> {
 public:
  static constexpr Face kFaces[] = {Face::Of<ILaunchPlacement>(IID_LaunchPlacement)};
  LaunchPlacementValues* Values() override { return &m_values; }

 private:
  friend QorObject;
  ~LaunchPlacement() = default;
  LaunchPlacementValues m_values;
};

// A new property set for a window, counted once for the caller, holding a new (zeroed) placement.
QorPtr<IWindowPropertySet> NewWindowPropertySet();
// The placement a property set keeps, counted for the caller; null when it holds none.
QorPtr<ILaunchPlacement> PlacementOf(IWindowPropertySet* set);

}  // namespace gui
