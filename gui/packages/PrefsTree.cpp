/*
 * Registers the built-in analogs the library lacks, then builds the settings tree top down, each
 * node's class ID serving as the category whose analogs become its children. Indexes are handed
 * out in the same pass, so they follow the library's order and hold only until the next build.
 * Lookups walk the finished tree.
 */
#include "gui/packages/PrefsTree.h"

#include "audio/system/contract/IAudioModule.h"
#include "framework/IQorLibrary.h"
#include "framework/IQorRegistrar.h"
#include "framework/foundation/QorClient.h"

namespace gui {

namespace {

// A row's category may be a class that an earlier row added as a member: CATID_SettingsPreferences
// is the member of the first row and the category of seven later ones.
struct Analog {
  const Guid* category;
  const Guid* classId;
  const char* name;
};

// The built-in categories and pages, in the order they are added.
const Analog kBuiltInAnalogs[] = {
    {&CATID_SettingsRoot, &CATID_SettingsPreferences, "preferences"},
    {&CATID_SettingsRoot, &CATID_SettingsAudioPlugins, "audio plugins"},
    {&CATID_SettingsRoot, &CATID_SettingsVisualPlugins, "visual plugins"},
    {&CATID_SettingsPreferences, &CLSID_LanguagePrefsPage, "languages"},
    {&CATID_SettingsPreferences, &CLSID_PlaylistPrefsPage, "playlist"},
    {&CATID_SettingsPreferences, &CLSID_VisualPrefsPage, "visual"},
    {&CATID_SettingsPreferences, &CLSID_FileTypesPrefsPage, "filetypes"},
    {&CATID_SettingsPreferences, &CLSID_NetworkPrefsPage, "network"},
    {&CATID_SettingsPreferences, &CLSID_MiscPrefsPage, "miscellaneous"},
    {&CATID_SettingsPreferences, &CLSID_AudioOutPrefsPage, "audio"},
    {&CATID_SettingsAudioPlugins, &CATID_OutputDevices, "output"},
    {&CATID_SettingsAudioPlugins, &CATID_StreamReaders, "input"},
    {&CATID_SettingsAudioPlugins, &CATID_AudioDecoders, "decoder"},
    {&CATID_SettingsAudioPlugins, &CATID_DspFilters, "dsp"},
    {&CATID_SettingsAudioPlugins, &CATID_AudioWriters, "misc"},
};

// Climbs the parent links from the node itself, so a class may stand in two branches but not below
// itself.
bool OnPath(const PrefsNode* node, const Guid& classId) {
  for (; node; node = node->parent)
    if (node->classId == classId) return true;
  return false;
}

const PrefsNode* Find(const PrefsNode* node, uint32_t index) {
  if (node->index == index) return node;
  for (size_t i = node->children.size(); i-- > 0;)
    if (const PrefsNode* found = Find(node->children[i].get(), index)) return found;
  return nullptr;
}

}  // namespace

bool PrefsTree::Build() {
  QorPtr<IQorRegistrar> registrar;
  QorPtr<IQorLibrary> library;
  IQorRegistrar* r = nullptr;
  IQorLibrary* l = nullptr;
  if (!QorClient::GetRegistrar(&r)) return false;
  registrar = QorPtr<IQorRegistrar>(r);
  if (!QorClient::GetLibrary(&l)) return false;
  library = QorPtr<IQorLibrary>(l);
  // A second build in one process finds the analogs there already; they are added once.
  registrar->SetPersistent(false);
  for (const Analog& a : kBuiltInAnalogs) {
    int count = 0;
    bool present = false;
    if (library->GetAnalogCount(*a.category, &count) == 0)
      for (int i = 0; i < count && !present; ++i) {
        Guid member{};
        TString<unsigned short> name;
        present = library->GetAnalog(*a.category, i, &member, &name) == 0 && member == *a.classId;
      }
    if (!present) registrar->AddAnalog(true, *a.category, *a.classId, a.name);
  }
  // A return added inside the loop would skip this and leave the registrar non-persistent.
  registrar->SetPersistent(true);

  // From here the nodes of an earlier build go, and pointers got from GetRoot or FindEntry with
  // them. A build that failed above has left the old tree whole.
  m_counter = 0;
  m_root = std::make_unique<PrefsNode>();
  m_root->classId = CATID_SettingsRoot;
  m_root->name = W(u"root");
  m_root->index = m_counter++;
  AddChildren(library.Get(), m_root.get(), 1);
  return true;
}

void PrefsTree::AddChildren(IQorLibrary* library, PrefsNode* node, int depth) {
  // depth is the level the new children would take, the root being 0: with kMaxDepth at 16, the
  // last level filled is 15.
  if (depth >= kMaxDepth) return;
  int count = 0;
  if (library->GetAnalogCount(node->classId, &count) != 0) return;
  for (int i = 0; i < count; ++i) {
    auto child = std::make_unique<PrefsNode>();
    if (library->GetAnalog(node->classId, i, &child->classId, &child->name) != 0) continue;
    // Skipped before an index is taken, so the indexes have no gaps and NodeCount equals the
    // number of nodes.
    if (OnPath(node, child->classId)) continue;
    // Set before the recursion below, whose OnPath check climbs this link.
    child->parent = node;
    child->index = m_counter++;
    PrefsNode* made = child.get();
    node->children.push_back(std::move(child));
    AddChildren(library, made, depth + 1);
  }
}

const PrefsNode* PrefsTree::FindEntry(uint32_t index) const { return m_root ? Find(m_root.get(), index) : nullptr; }

}  // namespace gui
