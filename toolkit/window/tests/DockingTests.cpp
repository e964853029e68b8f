// Dock points and docking: resolving a point on its owner, the nearest-dock search with its threshold
// and exact names, dock groups, the change records and their delivery, what adding and removing
// points does (the docked index after a removal), monitor corner points, and the cleanup when a
// docked element detaches or goes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "toolkit/IPlacement.h"
#include "toolkit/element/tests/ElementTestBed.h"
#include "toolkit/window/Docking.h"
#include "toolkit/window/Placement.h"

namespace {

using testsupport::RecordingKind;
using testsupport::RecordingWindow;

TString<unsigned short> Wide(const char* text) {
  TString<unsigned short> out;
  out.AssignA(text);
  return out;
}

IPlacement* NewPoint(const char* name, double ox, double oy, double ax, double ay, bool master) {
  void* out = nullptr;
  EXPECT_EQ(kOk, elementtest::LocalCreate(CLSID_Tovrin, IID_Placement, &out, nullptr));
  auto* point = static_cast<IPlacement*>(out);
  TString<unsigned short> wide = Wide(name ? name : "");
  EXPECT_TRUE(point->Set(name ? wide.Chars() : nullptr, ox, oy, ax, ay, master));
  return point;
}

int RefsOf(IPlacement* point) {
  point->AddRef();
  return point->Release();
}

struct Record {
  std::string name;
  int32_t code;
  IElement* element;
};

std::vector<Record> Narrow(const std::vector<DockChange>& changes) {
  std::vector<Record> out;
  for (const DockChange& c : changes) {
    std::string name;
    for (const unsigned short* p = c.name.Chars(); *p; ++p) name += static_cast<char>(*p);
    out.push_back(Record{name, c.code, c.element});
  }
  return out;
}

std::vector<int32_t> DockCodes(RecordingKind* kind) {
  std::vector<int32_t> codes;
  for (const RecordingKind::Note& n : kind->NotesOf(kNotifyDocking)) codes.push_back(n.dock.code);
  return codes;
}

// A master element (200 x 100) in one window, a slave element (100 x 50) in another; each window's
// screen position is its root's.
class Docking : public elementtest::TestBed {
 protected:
  Docking() { ToolkitContext::Instance().Windows().AddWindow(&other); }
  ~Docking() override { ToolkitContext::Instance().Windows().RemoveWindow(&other); }

  void SetUp() override {
    master = elementtest::NewKind();
    slave = elementtest::NewKind();
    ASSERT_TRUE(AttachRoot(master, TRect{0, 0, 200, 100}));
    ASSERT_TRUE(AttachRoot(slave, TRect{0, 0, 100, 50}, &other));
  }
  void TearDown() override {
    for (IPlacement* p : held) p->Release();
    if (slave) slave->Release();
    if (master) master->Release();
  }

  // A point made, given to element and kept by the test too.
  Placement* Add(IElement* element, const char* name, double ax, double ay, bool isMaster, double ox = 0,
                 double oy = 0) {
    IPlacement* p = NewPoint(name, ox, oy, ax, ay, isMaster);
    EXPECT_TRUE(element->AddDockPoint(p, isMaster));
    held.push_back(p);
    return Placement::From(p);
  }
  // As the window's drag handling does: the slave's points resolved where it is now, then the search.
  int32_t Nearest(uint32_t threshold, const std::vector<Placement*>& candidates, Placement** found) {
    LockGuard guard(ToolkitContext::Instance().ToolkitLock());
    for (Placement* p : Element::From(slave)->Docks().slaves) docking::ResolveForOwner(*p, true);
    TArray<Placement*> list;
    for (Placement* c : candidates) list.Append(c);
    return docking::FindNearestDock(*Element::From(slave), list, threshold, found);
  }
  void Dock(int32_t slaveIndex, Placement* candidate, DockChanges* changes) {
    LockGuard guard(ToolkitContext::Instance().ToolkitLock());
    docking::SetDockedPoint(*Element::From(slave), slaveIndex, candidate, changes);
  }
  void DockAndDeliver(int32_t slaveIndex, Placement* candidate) {
    DockChanges changes;
    Dock(slaveIndex, candidate, &changes);
    docking::DeliverChanges(&changes);
  }
  uint32_t GroupOf(IElement* e) {
    LockGuard guard(ToolkitContext::Instance().ToolkitLock());
    return Element::From(e)->Docks().group;
  }

  RecordingWindow other{&ToolkitContext::Instance().Windows()};
  RecordingKind* master = nullptr;
  RecordingKind* slave = nullptr;
  std::vector<IPlacement*> held;
};

// A record with alignment (1, 1) and offset (-10, -10) on a 200 x 100 owner at (50, 40) resolves to
// (240, 130); offsets are truncated toward zero; GetOffset measures from another point or to the
// partner.
TEST_F(Docking, PointsResolveOnTheirOwner) {
  window.screen = TPoint{50, 40};
  Placement* corner = Add(master, "Corner", 1, 1, true, -10.9, -10.2);
  LockGuard guard(ToolkitContext::Instance().ToolkitLock());
  TPoint at = docking::ResolveForOwner(*corner, true);
  EXPECT_EQ(240, at.x);
  EXPECT_EQ(130, at.y);
  IPlacement* loose = NewPoint("Corner", -10, -10, 1, 1, true);
  at = docking::ResolveInRect(*Placement::From(loose), TRect{50, 40, 250, 140});
  EXPECT_EQ(240, at.x);
  EXPECT_EQ(130, at.y);
  at = docking::ResolveForOwner(*Placement::From(loose), true);  // no owner: its cached rectangle
  EXPECT_EQ(240, at.x);

  other.screen = TPoint{300, 100};
  Placement* left = Add(slave, "Corner", 0, 0.5, false);
  docking::ResolveForOwner(*left, true);  // (300, 125)
  TPoint d{0, 0};
  EXPECT_TRUE(left->GetOffset(&d, loose, false));
  EXPECT_EQ(60, d.x);
  EXPECT_EQ(-5, d.y);
  EXPECT_FALSE(left->GetOffset(&d, nullptr, false));  // no partner yet
  loose->Release();
}

// The search takes the nearest candidate of exactly the same name whose larger axis lies below twice
// the threshold.
TEST_F(Docking, NearestDockThresholdAndNames) {
  struct Case {
    const char* name;
    uint32_t threshold;
    TPoint slaveAt;  // the slave window's screen position; the master point is at (200, 0)
    bool docks;
  };
  const Case cases[] = {
      {"Edge", 3, {205, 0}, true},  {"Edge", 2, {205, 0}, false}, {"Edge", 3, {206, 0}, false},
      {"Edge", 3, {201, -5}, true}, {"Edge", 3, {200, 0}, true},  {"edge", 3, {205, 0}, false},
      {"EDGE", 7, {200, 0}, false}, {"Edge", 7, {187, 3}, true},
  };
  Placement* slavePoint = Add(slave, "Edge", 0, 0, false);
  for (const Case& c : cases) {
    Placement* target = Add(master, c.name, 1, 0, true);
    other.screen = c.slaveAt;
    Placement* found = nullptr;
    int32_t index = Nearest(c.threshold, {target}, &found);
    EXPECT_EQ(c.docks ? 0 : -1, index) << c.name << " " << c.threshold << " at " << c.slaveAt.x;
    EXPECT_EQ(c.docks ? target : nullptr, found) << c.name;
    if (found) found->Release();
    EXPECT_TRUE(master->RemoveDockPoint(target->key));
  }
  // Of two candidates the nearer one.
  Placement* far = Add(master, "Edge", 1, 0, true, 0, 4);
  Placement* near = Add(master, "Edge", 1, 0, true, 0, 1);
  other.screen = TPoint{200, 0};
  Placement* found = nullptr;
  EXPECT_EQ(0, Nearest(3, {near, far}, &found));
  EXPECT_EQ(near, found);
  found->Release();
  EXPECT_EQ(0, Nearest(3, {far, near}, &found));
  EXPECT_EQ(near, found);
  found->Release();
  (void)slavePoint;
}

// Docking puts both elements in one group, records {2, master} and {0, slave}, tells both windows;
// an element of the same group is refused; undocking records {1, slave} and {3, master}.
TEST_F(Docking, GroupsAndChangeRecords) {
  Placement* masterEdge = Add(master, "Edge", 1, 0, true);
  Placement* slaveEdge = Add(slave, "Edge", 0, 0, false);
  Placement* masterTop = Add(master, "Top", 0, 1, true);
  Add(slave, "Top", 0, 0, false);
  EXPECT_EQ(0u, GroupOf(master));

  DockChanges changes;
  Dock(0, masterEdge, &changes);
  auto records = Narrow(changes.Records());
  ASSERT_EQ(2u, records.size());
  EXPECT_EQ("Edge", records[0].name);
  EXPECT_EQ(kDockMasterDocked, records[0].code);
  EXPECT_EQ(static_cast<IElement*>(master), records[0].element);
  EXPECT_EQ(kDockSlaveDocked, records[1].code);
  EXPECT_EQ(static_cast<IElement*>(slave), records[1].element);
  docking::DeliverChanges(&changes);
  EXPECT_EQ(std::vector<int32_t>{kDockMasterDocked}, DockCodes(master));
  EXPECT_EQ(std::vector<int32_t>{kDockSlaveDocked}, DockCodes(slave));
  ASSERT_EQ(1u, slave->NotesOf(kNotifyDocking).size());
  EXPECT_TRUE(slave->NotesOf(kNotifyDocking)[0].dock.name == Wide("Edge"));

  EXPECT_NE(0u, GroupOf(master));
  EXPECT_EQ(GroupOf(master), GroupOf(slave));
  EXPECT_EQ(1u, window.Docked().count(master));
  EXPECT_EQ(1u, other.Docked().count(slave));
  TArray<IElement*> partners;
  EXPECT_TRUE(slave->GetDockedElements(slaveEdge->key, &partners));
  EXPECT_TRUE(master->GetDockedElements(masterEdge->key, &partners));
  ASSERT_EQ(2, partners.Count());
  EXPECT_EQ(static_cast<IElement*>(master), partners[0]);
  EXPECT_EQ(static_cast<IElement*>(slave), partners[1]);
  for (IElement* e : partners) e->Release();
  TPoint d{};
  EXPECT_TRUE(slaveEdge->GetOffset(&d, nullptr, false));

  // The other pair lies at distance 0, but both elements are in one group now.
  other.screen = TPoint{0, 100};
  Placement* found = nullptr;
  EXPECT_EQ(-1, Nearest(3, {masterTop}, &found));
  EXPECT_EQ(nullptr, found);

  master->Clear();
  slave->Clear();
  Dock(-1, nullptr, &changes);
  records = Narrow(changes.Records());
  ASSERT_EQ(2u, records.size());
  EXPECT_EQ(kDockSlaveUndocked, records[0].code);
  EXPECT_EQ(static_cast<IElement*>(slave), records[0].element);
  EXPECT_EQ(kDockMasterUndocked, records[1].code);
  EXPECT_EQ(static_cast<IElement*>(master), records[1].element);
  docking::DeliverChanges(&changes);
  EXPECT_NE(GroupOf(master), GroupOf(slave));
  EXPECT_TRUE(window.Docked().empty());
  EXPECT_TRUE(other.Docked().empty());
  EXPECT_FALSE(slaveEdge->GetOffset(&d, nullptr, false));
}

// Adding: a named record gets a fresh key and a reference, and the kind it is added as; an unnamed
// one or one that already has an owner is refused and nothing changes.
TEST_F(Docking, AddingPoints) {
  IPlacement* unnamed = NewPoint(nullptr, 0, 0, 0, 0, true);
  EXPECT_FALSE(master->AddDockPoint(unnamed, true));
  TArray<IPlacement*> points;
  EXPECT_EQ(0, master->GetDockPoints(&points, true));
  EXPECT_EQ(1, RefsOf(unnamed));
  unnamed->Release();
  EXPECT_FALSE(master->AddDockPoint(nullptr, true));

  IPlacement* a = NewPoint("A", 0, 0, 0, 0, false);
  IPlacement* b = NewPoint("B", 0, 0, 0, 0, true);
  ASSERT_TRUE(master->AddDockPoint(a, true));
  ASSERT_TRUE(master->AddDockPoint(b, false));
  EXPECT_EQ(2, RefsOf(a));
  EXPECT_TRUE(a->IsMaster());
  EXPECT_FALSE(b->IsMaster());
  EXPECT_NE(0, Placement::From(a)->key);
  EXPECT_NE(Placement::From(a)->key, Placement::From(b)->key);
  EXPECT_FALSE(slave->AddDockPoint(a, true));
  EXPECT_FALSE(master->AddDockPoint(a, true));
  EXPECT_EQ(1, master->GetDockPoints(&points, true));
  EXPECT_EQ(a, points[0]);
  EXPECT_EQ(3, RefsOf(a));  // the array's reference
  points[0]->Release();
  void* face = nullptr;
  EXPECT_EQ(kOk, a->QueryInterface(IID_DockPoint, &face, false, nullptr));
  EXPECT_EQ(a, face);
  a->Release();
  b->Release();
}

// Offsets come from markup and scripts as any double: they are held to the 32-bit range, and not a
// number is 0, instead of a cast that does not fit.
TEST_F(Docking, OffsetsOutsideTheIntegersAreHeldToThem) {
  struct Case {
    double x, y;
    int32_t wantX, wantY;
  };
  const Case cases[] = {{1e300, -1e300, INT32_MAX, INT32_MIN}, {std::nan(""), 12.9, 0, 12}, {-7.5, 3e9, -7, INT32_MAX}};
  for (const Case& c : cases) {
    IPlacement* point = NewPoint("P", c.x, c.y, 0, 0, true);
    EXPECT_EQ(c.wantX, Placement::From(point)->offsetX);
    EXPECT_EQ(c.wantY, Placement::From(point)->offsetY);
    point->Release();
  }
}

// Removing a docked slave point delivers {1, slave} and {3, master}; removing a master point
// undocks its slave and drops the master's own record; the removed point is released; a removal
// below the docked point keeps the docked index on it.
TEST_F(Docking, RemovingPoints) {
  Placement* masterEdge = Add(master, "Edge", 1, 0, true);
  Placement* slaveEdge = Add(slave, "Edge", 0, 0, false);
  DockAndDeliver(0, masterEdge);
  master->Clear();
  slave->Clear();
  EXPECT_FALSE(slave->RemoveDockPoint(12345));
  ASSERT_TRUE(slave->RemoveDockPoint(slaveEdge->key));
  EXPECT_EQ(std::vector<int32_t>{kDockSlaveUndocked}, DockCodes(slave));
  EXPECT_EQ(std::vector<int32_t>{kDockMasterUndocked}, DockCodes(master));
  EXPECT_EQ(1, RefsOf(held[1]));  // only the test's reference is left
  EXPECT_EQ(nullptr, slaveEdge->owner);
  TArray<IPlacement*> points;
  EXPECT_EQ(0, slave->GetDockPoints(&points, false));
  EXPECT_TRUE(other.Docked().empty());

  // A master point with a docked slave.
  slaveEdge = Add(slave, "Edge", 0, 0, false);
  DockAndDeliver(0, masterEdge);
  master->Clear();
  slave->Clear();
  ASSERT_TRUE(master->RemoveDockPoint(masterEdge->key));
  EXPECT_EQ(std::vector<int32_t>{kDockSlaveUndocked}, DockCodes(slave));
  EXPECT_TRUE(DockCodes(master).empty());
  EXPECT_EQ(nullptr, slaveEdge->partner);

  // Slave points [One, Edge], Edge docked: removing One moves the docked index down with Edge.
  ASSERT_TRUE(slave->RemoveDockPoint(slaveEdge->key));
  Placement* one = Add(slave, "One", 0, 0, false);
  slaveEdge = Add(slave, "Edge", 0, 0, false);
  masterEdge = Add(master, "Edge", 1, 0, true);
  DockAndDeliver(1, masterEdge);
  ASSERT_TRUE(slave->RemoveDockPoint(one->key));
  {
    LockGuard guard(ToolkitContext::Instance().ToolkitLock());
    EXPECT_EQ(0, Element::From(slave)->Docks().dockedIndex);
  }
  TArray<IElement*> partners;
  EXPECT_TRUE(slave->GetDockedElements(slaveEdge->key, &partners));
  ASSERT_EQ(1, partners.Count());
  EXPECT_EQ(static_cast<IElement*>(master), partners[0]);
  partners[0]->Release();
  master->Clear();
  slave->Clear();
  ASSERT_TRUE(slave->RemoveDockPoint(slaveEdge->key));
  EXPECT_EQ(std::vector<int32_t>{kDockMasterUndocked}, DockCodes(master));
}

// Four corner points per monitor; a slave docks to one of them (it has no owner and no group).
TEST_F(Docking, MonitorCorners) {
  TArray<Placement*> corners;
  {
    LockGuard guard(ToolkitContext::Instance().ToolkitLock());
    ASSERT_TRUE(docking::MakeMonitorCorners(TRect{1920, 0, 3840, 1080}, 77, &corners));
  }
  ASSERT_EQ(4, corners.Count());
  struct Expected {
    const char* name;
    TPoint at;
  };
  const Expected expected[] = {
      {"MonitorUL", {1920, 0}}, {"MonitorUR", {3840, 0}}, {"MonitorLL", {1920, 1080}}, {"MonitorLR", {3840, 1080}}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(corners[i]->name == Wide(expected[i].name)) << i;
    EXPECT_TRUE(corners[i]->IsMaster());
    EXPECT_EQ(77u, corners[i]->monitor);
    EXPECT_EQ(expected[i].at.x, corners[i]->resolved.x) << i;
    EXPECT_EQ(expected[i].at.y, corners[i]->resolved.y) << i;
  }
  Add(slave, "MonitorUR", 1, 0, false);
  other.screen = TPoint{3742, 0};
  Placement* found = nullptr;
  std::vector<Placement*> all(corners.begin(), corners.end());
  ASSERT_EQ(0, Nearest(3, all, &found));
  EXPECT_EQ(corners[1], found);
  DockAndDeliver(0, found);
  EXPECT_EQ(std::vector<int32_t>{kDockSlaveDocked}, DockCodes(slave));
  EXPECT_EQ(1u, other.Docked().count(slave));
  found->Release();
  DockAndDeliver(-1, nullptr);
  for (Placement* c : corners) c->Release();
}

// A docked point's partner is placed again (event 1600 over 100 ms); an element that detaches
// undocks and tells only the others; an element that goes leaves no link behind.
TEST_F(Docking, DockedElementsDetachingAndGoing) {
  Placement* masterEdge = Add(master, "Edge", 1, 0, true);
  Placement* slaveEdge = Add(slave, "Edge", 0, 0, false);
  DockAndDeliver(0, masterEdge);
  window.ClearRecords();
  docking::NotifyDocked(*slaveEdge);
  auto queued = window.QueuedRequests();
  ASSERT_EQ(1u, queued.size());
  EXPECT_EQ(kRequestReplace, queued[0].request.bits);
  EXPECT_EQ(100, queued[0].request.duration);
  EXPECT_EQ(reinterpret_cast<intptr_t>(static_cast<IElement*>(master)), queued[0].request.userData);

  master->Clear();
  slave->Clear();
  slave->Notify(kNotifyDetached, 0);
  EXPECT_TRUE(DockCodes(slave).empty());
  EXPECT_EQ(std::vector<int32_t>{kDockMasterUndocked}, DockCodes(master));
  EXPECT_EQ(nullptr, masterEdge->partner);
  window.ClearRecords();
  docking::NotifyDocked(*slaveEdge);
  EXPECT_TRUE(window.QueuedRequests().empty());

  DockAndDeliver(0, masterEdge);
  ASSERT_EQ(1u, other.Docked().count(slave));
  master->Release();
  master = nullptr;
  EXPECT_EQ(nullptr, slaveEdge->partner);
  EXPECT_EQ(nullptr, masterEdge->owner);
  EXPECT_TRUE(other.Docked().empty());
  {
    LockGuard guard(ToolkitContext::Instance().ToolkitLock());
    EXPECT_EQ(-1, Element::From(slave)->Docks().dockedIndex);
  }
}

}  // namespace

// The list's refresh from its first window's monitors: four corners for each monitor, resolved on
// it; the corners of a monitor that went are let go, and a slave docked to one of them is undocked
// first (it must not keep the released point); an element docked to a corner of a monitor that
// moved is placed again.
TEST_F(Docking, MonitorCornersFollowTheMonitors) {
  WindowList& list = ToolkitContext::Instance().Windows();
  list.ClearGlobalProperties();
  auto namesAt = [&](uintptr_t handle) {
    std::vector<TPoint> at;
    for (Placement* p : list.MonitorCorners())
      if (p->monitor == handle) at.push_back(p->resolved);
    return at;
  };
  window.monitors = {MonitorRecord{{0, 0, 1920, 1080}, 32, 8, 8, 8, 1},
                     MonitorRecord{{1920, 0, 3840, 1080}, 32, 8, 8, 8, 2}};
  ASSERT_EQ(kOk, list.RefreshMonitorDockPoints());
  ASSERT_EQ(8, list.MonitorCorners().Count());
  ASSERT_EQ(4u, namesAt(2).size());
  EXPECT_EQ(3840, namesAt(2)[1].x);
  // The slave docks to the second monitor's upper-right corner.
  Add(slave, "MonitorUR", 1, 0, false);
  other.screen = TPoint{3740, 0};
  std::vector<Placement*> all(list.MonitorCorners().begin(), list.MonitorCorners().end());
  Placement* found = nullptr;
  ASSERT_EQ(0, Nearest(3, all, &found));
  ASSERT_EQ(2u, found->monitor);
  DockAndDeliver(0, found);
  found->Release();
  ASSERT_EQ(std::vector<int32_t>{kDockSlaveDocked}, DockCodes(slave));

  // The second monitor goes, the first moves: the slave is undocked, the first's corners follow.
  slave->Clear();
  window.monitors = {MonitorRecord{{100, 50, 1380, 1074}, 32, 8, 8, 8, 1}};
  ASSERT_EQ(kOk, list.RefreshMonitorDockPoints());
  EXPECT_EQ(4, list.MonitorCorners().Count());
  EXPECT_TRUE(namesAt(2).empty());
  const std::vector<TPoint> first = namesAt(1);
  ASSERT_EQ(4u, first.size());
  EXPECT_EQ((std::vector<int>{100, 50, 1380, 1074}),
            (std::vector<int>{first[0].x, first[0].y, first[3].x, first[3].y}));
  EXPECT_EQ(std::vector<int32_t>{kDockSlaveUndocked}, DockCodes(slave));
  {
    LockGuard guard(ToolkitContext::Instance().ToolkitLock());
    EXPECT_EQ(nullptr, Element::From(slave)->Docks().slaves[0]->partner);
  }
  EXPECT_EQ(0u, other.Docked().count(slave));

  // Docked to the first monitor's corner, the slave is placed again when the monitor moves.
  other.screen = TPoint{1280, 50};
  all.assign(list.MonitorCorners().begin(), list.MonitorCorners().end());
  ASSERT_EQ(0, Nearest(3, all, &found));
  DockAndDeliver(0, found);
  found->Release();
  other.ClearRecords();
  window.monitors[0].rect = TRect{0, 0, 1280, 1024};
  ASSERT_EQ(kOk, list.RefreshMonitorDockPoints());
  bool replaced = false;
  for (const RecordingWindow::Built& b : other.BuiltRequests()) replaced |= b.request.bits == kRequestReplace;
  EXPECT_TRUE(replaced);
  DockAndDeliver(-1, nullptr);
  list.ClearGlobalProperties();
}
