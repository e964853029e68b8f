// PrefsTree: the tree of settings categories the settings window shows. Its nodes are class IDs:
// the root category, and below each node the classes registered as analogs of that node's ID as a
// category. Building it first adds, in memory only, the built-in categories and pages (the three
// groups, the seven preference pages and the five groups of audio modules), so the tree holds
// those, the audio modules registered in their categories and whatever registered itself as a
// visual plug-in page.
//
// A class that is its own ancestor (an analog loop in a library configuration) is not entered
// again; the tree is at most kMaxDepth deep.
//
// Threading: built and read on the GUI thread.
#pragma once

#include <memory>
#include <vector>

#include "framework/foundation/Guid.h"
#include "framework/foundation/TString.h"
#include "gui/IGuiClasses.h"

class IQorLibrary;

namespace gui {

struct PrefsNode {
  Guid classId;
  TString<unsigned short> name;
  PrefsNode* parent = nullptr;
  std::vector<std::unique_ptr<PrefsNode>> children;
  uint32_t index = 0;  // in creation order, the root 0
};

class PrefsTree {
 public:
  static constexpr int kMaxDepth = 16;

  // Registers the built-in analogs (in memory only) and builds the tree; false when the framework
  // cannot be asked.
  bool Build();
  const PrefsNode* GetRoot() const { return m_root.get(); }
  // The node of that index (depth first, children from the last), or null.
  const PrefsNode* FindEntry(uint32_t index) const;
  uint32_t NodeCount() const { return m_counter; }

 private:
  void AddChildren(IQorLibrary* library, PrefsNode* node, int depth);

  std::unique_ptr<PrefsNode> m_root;
  uint32_t m_counter = 0;
};

}  // namespace gui
