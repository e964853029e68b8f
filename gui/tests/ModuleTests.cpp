// The library's class object and its small objects, in the test process: what class Zimbrel2
// hands out before the application has started, the member list's answers and observers, the
// window property set's maps and the executable's folder of a launcher path.
#include <gtest/gtest.h>

#include <atomic>

#include "framework/foundation/PathUtils.h"
#include "framework/foundation/QorClient.h"
#include "gui/IApplication.h"
#include "gui/IGuiClasses.h"
#include "gui/IMemberList.h"
#include "gui/IQuarnGui.h"
#include "gui/app/Application.h"
#include "gui/app/GuiServices.h"
#include "gui/app/WindowPropertySet.h"
#include "gui/packages/PackageRegistry.h"
#include "gui/packages/PrefsTree.h"
#include "gui/windows/MemberList.h"
#include "gui/windows/WindowTypes.h"
#include "ioworks/languages/ITranslator.h"
#include "testsupport/ArchiveFixtures.h"
#include "testsupport/BoundSuite.h"
#include "testsupport/TestSupport.h"
#include "zml/markup/IZmlWindowClass.h"

namespace {

using testsupport::Narrow;
using testsupport::Wide;

// An object that counts its references, for the containers that hold them.
class Counted final : public IQorObject {
 public:
  int QueryInterface(const Guid&, void** out, bool, void*) override {
    // The output is nulled along with the refusal, so a caller that ignores the answer doesn't go
    // on with a stale pointer.
    if (out) *out = nullptr;
    return kErrUnknownType;
  }
  int AddRef() override { return ++count; }
  // Reaching 0 deletes nothing: the tests keep these objects on the stack and read the count after
  // a container has let go.
  int Release() override { return --count; }
  // Starts at 1 for the test's own reference, so an object that one container holds reads 2, and 1
  // again once the container has released it.
  std::atomic<int> count{1};
};

class Observer final : public IMemberListObserver {
 public:
  void OnChanged() override { ++told; }
  int told = 0;
};

class ApplicationClassTest : public testsupport::BoundSuite {};

TEST_F(ApplicationClassTest, BeforeTheStartOnlyTheApplicationItselfIsThere) {
  struct Case {
    const char* what;
    const Guid* iid;
    int answer;
  } cases[] = {
      {"application", &IID_Application, kOk},
      {"window list", &IID_ApplicationWindows, kOk},
      {"GUI object before the start", &IID_QuarnGui, kErrOutOfMemory},
      {"language table before the language", &IID_LanguageTable, kErrOutOfMemory},
      {"visual control", &IID_VisualControl, kOk},
      {"any other", &IID_MemberList, kErrUnknownType},
  };
  for (const Case& c : cases) {
    // A non-null start value gives the check below its force: a refusal has to null the output, as
    // a call that left it alone would still show 1.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(c.answer, QorClient::CreateInstance(CLSID_Zimbrel2, *c.iid, &out, nullptr)) << c.what;
    EXPECT_EQ(c.answer == kOk, out != nullptr) << c.what;
    // A successful creation hands over a reference, which is given back here. The cast from void*
    // relies on the IQorObject part lying at the start of the interface that was asked for.
    if (out) static_cast<IQorObject*>(out)->Release();
  }
  // The application answers only for its window list, not for its own face.
  QorPtr<IApplication> application;
  ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_Zimbrel2, IID_Application, application.Out(), nullptr));
  void* face = nullptr;
  EXPECT_EQ(kErrUnknownType, application->QueryInterface(IID_Application, &face, false, nullptr));
  EXPECT_EQ(kOk, application->QueryInterface(IID_ApplicationWindows, &face, false, nullptr));
  EXPECT_NE(nullptr, face);
  // Run and Shutdown before a start.
  EXPECT_EQ(-1, application->Run());
  EXPECT_EQ(-1, application->Shutdown());
}

TEST_F(ApplicationClassTest, EveryWindowTypeHandsOutATypeObjectAndNothingElse) {
  for (int i = 0; i < gui::WindowTypeCount(); ++i) {
    void* out = nullptr;
    ASSERT_EQ(kOk, gui::CreateWindowTypeObject(gui::WindowTypeClass(i), IID_ZmlWindowClass, &out)) << i;
    ASSERT_NE(nullptr, out);
    void* face = reinterpret_cast<void*>(1);
    // The type object refuses a query even for the interface it was just created as; that id is
    // good for creation only.
    EXPECT_EQ(kErrUnknownType, static_cast<IQorObject*>(out)->QueryInterface(IID_ZmlWindowClass, &face, false, nullptr));
    static_cast<IQorObject*>(out)->Release();
    out = reinterpret_cast<void*>(1);
    // The class is a valid window type here and only the interface id is wrong, so the answer
    // depends on both.
    EXPECT_EQ(kErrUnknownType, gui::CreateWindowTypeObject(gui::WindowTypeClass(i), IID_MemberList, &out)) << i;
  }
  // The reverse case: the interface id is right, but the class, which QorClient can create, is no
  // window type.
  void* out = nullptr;
  EXPECT_EQ(kErrUnknownType, gui::CreateWindowTypeObject(CLSID_Zimbrel2, IID_ZmlWindowClass, &out));
}

TEST(MemberListTest, ChangesAreToldOnceAndRefusalsToNobody) {
  void* made = nullptr;
  ASSERT_EQ(kOk, gui::CreateMemberList(nullptr, &made));
  QorPtr<IMemberList> list(static_cast<IMemberList*>(made));
  Observer first, second;
  ASSERT_EQ(kOk, list->SetObserver(&first, true));
  ASSERT_EQ(kOk, list->SetObserver(&second, true));
  // An observer is recognised by its address. The refused second registration must not add an
  // entry either, or first would hear each change twice and part from second in the steps below.
  EXPECT_EQ(kErrAlreadyExists, list->SetObserver(&first, true));
  Counted a, b;
  struct Step {
    IQorObject* member;
    bool add;
    int answer;
    int told;  // what each observer has heard after the step
  } steps[] = {
      {&a, true, kOk, 1},
      {&a, true, kErrAlreadyExists, 1},
      {&b, false, kErrNotFound, 1},
      {&b, true, kOk, 2},
      {&a, false, kOk, 3},
      {nullptr, true, kErrInvalidParameter, 3},
  };
  // The steps build on each other, and the told counts are running totals: a joins (1), b joins
  // (2), a leaves (3). The refused steps between and after them leave the totals as they were.
  for (const Step& s : steps) {
    EXPECT_EQ(s.answer, list->SetMember(s.member, s.add));
    EXPECT_EQ(s.told, first.told);
    EXPECT_EQ(s.told, second.told);
  }
  TArray<IQorObject*> members;
  ASSERT_EQ(kOk, list->GetMembers(members));
  ASSERT_EQ(1, members.Count());
  EXPECT_EQ(&b, members[0]);
  // Two is the test's own reference plus the one GetMembers added for the caller. The list itself
  // keeps none, or this would read 3, so a member has to outlive its place in the list.
  EXPECT_EQ(2, b.count.load()) << "counted for the caller";
  // The array holds plain pointers, so the caller has to give back each member's reference by hand
  // before emptying it.
  members[0]->Release();
  EXPECT_EQ(kOk, list->SetObserver(&second, false));
  EXPECT_EQ(kErrNotFound, list->SetObserver(&second, false));
  // With second gone, this removal reaches first alone: first goes from 3 to 4 while second stays
  // at 3.
  list->SetMember(&b, false);
  EXPECT_EQ(4, first.told);
  EXPECT_EQ(3, second.told);
  // Emptied beforehand, so that the count of 0 below speaks for the list whether GetMembers
  // appends or replaces.
  members.RemoveAll();
  ASSERT_EQ(kOk, list->GetMembers(members));
  EXPECT_EQ(0, members.Count());
}

TEST(WindowPropertySetTest, AbsentKeysLeaveTheOutputAndStoredObjectsGoWithTheSet) {
  QorPtr<IWindowPropertySet> set = gui::NewWindowPropertySet();
  ASSERT_TRUE(set);
  const Guid key = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  // The outputs start with recognisable values, so a failed lookup that wrote a default such as 0
  // or an empty text would show.
  int32_t number = 77;
  TString<unsigned short> text = Wide("kept");
  IQorObject* object = nullptr;
  EXPECT_EQ(kErrNotFound, set->GetNumber(key, &number));
  EXPECT_EQ(kErrNotFound, set->GetSecondNumber(key, &number));
  EXPECT_EQ(kErrNotFound, set->GetText(key, &text));
  EXPECT_EQ(kErrNotFound, set->GetObject(key, &object));
  EXPECT_EQ(77, number);
  EXPECT_EQ("kept", Narrow(text));
  // The two number maps are apart.
  ASSERT_EQ(kOk, set->SetNumber(key, 5));
  EXPECT_EQ(kErrNotFound, set->GetSecondNumber(key, &number));
  ASSERT_EQ(kOk, set->GetNumber(key, &number));
  EXPECT_EQ(5, number);

  EXPECT_EQ(kErrInvalidParameter, set->SetObject(key, nullptr));
  // Both start at 1. Storing first takes it to 2; storing second under the same key brings first
  // back to 1 and second to 2. Resetting the set's only pointer then returns second to 1.
  Counted first, second;
  ASSERT_EQ(kOk, set->SetObject(key, &first));
  ASSERT_EQ(kOk, set->SetObject(key, &second));
  EXPECT_EQ(1, first.count.load()) << "a replaced object is released";
  EXPECT_EQ(2, second.count.load());
  set.Reset();
  EXPECT_EQ(1, second.count.load()) << "the last release lets go of what the set held";
  // A new set holds a zeroed launch placement.
  QorPtr<IWindowPropertySet> fresh = gui::NewWindowPropertySet();
  QorPtr<ILaunchPlacement> placement = gui::PlacementOf(fresh.Get());
  ASSERT_TRUE(placement);
  EXPECT_EQ(0, placement->Values()->x);
}

TEST(ExecutableFolderTest, TheFolderOfTheLauncherPathMadeAbsolute) {
  TString<unsigned short> current;
  // Read at run time because it is the expected answer wherever the launcher path names no folder
  // of its own, including an empty argument list.
  ASSERT_TRUE(GetCurrentDirectoryPath(current));
  struct Case {
    std::vector<std::string> arguments;
    std::string folder;
  } cases[] = {
      {{"/opt/zimbrel2/zimbrel2", "-repeat"}, "/opt/zimbrel2"},
      {{"bin/../zimbrel2"}, Narrow(current)},  // a relative folder is resolved against the current one
      {{"/zimbrel2"}, "/"},
      {{"zimbrel2"}, Narrow(current)},
      {{}, Narrow(current)},
  };
  for (const Case& c : cases) {
    StringArrayW arguments;
    for (const std::string& a : c.arguments) arguments.Append(Wide(a));
    // Only the first argument counts, so "-repeat" has no effect. A launcher directly under the
    // root gives "/", not an empty text.
    EXPECT_EQ(c.folder, Narrow(gui::Application::ExecutableDirectoryOf(arguments)))
        << (c.arguments.empty() ? "(none)" : c.arguments[0]);
  }
}

class PackageRegistryTest : public testsupport::BoundSuite {
 protected:
  // The order of these members matters: the registry is built from the services and so has to
  // follow them, and destruction runs backwards, taking the registry first and the folder last.
  testsupport::ScopedTempDir dir;
  gui::GuiServices services;
  gui::PackageRegistry registry{services};

  // A package of two interfaces; the record of one of them as the enumerator makes it.
  gui::InterfaceInfo Package(const std::string& name, const char* uniqueName) {
    const std::string index =
        "<?zml version=\"0.5\"?>\n<zml><interface unique_name=\"teamzimbrel/first_of_two/1\"/>"
        "<interface unique_name=\"teamzimbrel/second_of_two/1\"/></zml>\n";
    const std::string path = dir / name;
    EXPECT_TRUE(archivefixtures::PackDaf(path, 2, false, {{"index.zml", index, false}}, dir.dir));
    gui::InterfaceInfo info;
    info.path = Wide(path);
    info.uniqueName = Wide(uniqueName);
    // Taken after the archive has been written, since the stamp is read by path and has to
    // describe the finished file.
    info.stamp = gui::StampOf(info.path);
    return info;
  }
};

TEST_F(PackageRegistryTest, APackageStaysMountedWhileAnyOfItsInterfacesIsUsed) {
  const gui::InterfaceInfo first = Package("two.daf", "teamzimbrel/first_of_two/1");
  // Path and stamp are copied and only the name differs, which is what lets the registry serve
  // both interfaces from one package.
  gui::InterfaceInfo second = first;
  second.uniqueName = Wide("teamzimbrel/second_of_two/1");
  QorPtr<IZmlInterfaceDefinition> a = registry.Mount(first);
  QorPtr<IZmlInterfaceDefinition> again = registry.Mount(first);
  QorPtr<IZmlInterfaceDefinition> b = registry.Mount(second);
  ASSERT_TRUE(a && again && b);
  EXPECT_EQ(a.Get(), again.Get());
  EXPECT_NE(a.Get(), b.Get());
  EXPECT_EQ(1, registry.MountedPackageCount()) << "one package, read once";
  EXPECT_EQ(2, registry.UseCount(a.Get()));
  // Retain counts like another Mount: b goes from 1 to 2 and needs two releases below.
  EXPECT_TRUE(registry.Retain(b.Get()));
  EXPECT_EQ(2, registry.UseCount(b.Get()));
  EXPECT_TRUE(registry.Release(a.Get()));
  EXPECT_TRUE(registry.Release(a.Get()));
  // The registry's use count is separate from the references in a and again. These still keep the
  // definition alive, so its pointer can be asked about after the registry has dropped it.
  EXPECT_EQ(0, registry.UseCount(a.Get()));
  EXPECT_FALSE(registry.Release(a.Get())) << "no longer the registry's";
  EXPECT_EQ(1, registry.MountedPackageCount());
  EXPECT_TRUE(registry.Release(b.Get()));
  EXPECT_TRUE(registry.Release(b.Get()));
  EXPECT_EQ(0, registry.MountedPackageCount()) << "let go with its last use";
}

TEST_F(PackageRegistryTest, APackageThatChangedIsMountedAnewAndAMissingOneNotAtAll) {
  gui::InterfaceInfo info = Package("two.daf", "teamzimbrel/first_of_two/1");
  QorPtr<IZmlInterfaceDefinition> old = registry.Mount(info);
  ASSERT_TRUE(old);
  // Only the record changes, not the file, so it is the stamp in the record that makes the
  // registry mount anew.
  info.stamp.lastWrite += 10000000;  // as the enumerator sees a package rewritten since
  QorPtr<IZmlInterfaceDefinition> renewed = registry.Mount(info);
  ASSERT_TRUE(renewed);
  EXPECT_NE(old.Get(), renewed.Get());
  // The old mount stays beside the new one until its own user releases it.
  EXPECT_EQ(2, registry.MountedPackageCount());
  // Path and stamp match a package that is already mounted, so the refusal comes from the name
  // alone, which the index doesn't list.
  gui::InterfaceInfo absent = info;
  absent.uniqueName = Wide("teamzimbrel/not_in_it/1");
  EXPECT_FALSE(registry.Mount(absent));
  gui::InterfaceInfo missing;
  missing.path = Wide(dir / "missing.daf");
  missing.uniqueName = info.uniqueName;
  EXPECT_FALSE(registry.Mount(missing));
  registry.Release(old.Get());
  registry.Release(renewed.Get());
  // Two releases bring the count to 0, which also shows that the two refused mounts left nothing
  // behind.
  EXPECT_EQ(0, registry.MountedPackageCount());
}

class PrefsTreeTest : public testsupport::BoundSuite {};

TEST_F(PrefsTreeTest, TheTreeHoldsTheBuiltInGroupsAndPages) {
  gui::PrefsTree tree;
  ASSERT_TRUE(tree.Build());
  const gui::PrefsNode* root = tree.GetRoot();
  ASSERT_NE(nullptr, root);
  EXPECT_EQ("root", Narrow(root->name));
  // Looks at direct children only and returns a pointer the tree still owns, or null when no name
  // matches. The node passed in must not be null, hence the ASSERT after each group lookup that is
  // searched further.
  auto child = [](const gui::PrefsNode* node, const char* name) -> const gui::PrefsNode* {
    for (const auto& c : node->children)
      if (Narrow(c->name) == name) return c.get();
    return nullptr;
  };
  const gui::PrefsNode* preferences = child(root, "preferences");
  ASSERT_NE(nullptr, preferences);
  for (const char* page : {"languages", "playlist", "visual", "filetypes", "network", "miscellaneous", "audio"})
    EXPECT_NE(nullptr, child(preferences, page)) << page;
  const gui::PrefsNode* plugins = child(root, "audio plugins");
  ASSERT_NE(nullptr, plugins);
  for (const char* group : {"output", "input", "decoder", "dsp", "misc"}) EXPECT_NE(nullptr, child(plugins, group)) << group;
  EXPECT_NE(nullptr, child(root, "visual plugins"));
  // Every node is found by its index.
  for (uint32_t i = 0; i < tree.NodeCount(); ++i) {
    const gui::PrefsNode* node = tree.FindEntry(i);
    ASSERT_NE(nullptr, node) << i;
    EXPECT_EQ(i, node->index);
  }
  // Indices run without gaps from 0 to NodeCount() - 1, so the count itself is the first one that
  // finds nothing.
  EXPECT_EQ(nullptr, tree.FindEntry(tree.NodeCount()));
}

}  // namespace
