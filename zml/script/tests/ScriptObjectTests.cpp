// The script object model, values, native methods and the global namespace
// with its handles.
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "framework/foundation/ScriptArguments.h"
#include "zml/script/GenericObject.h"
#include "zml/script/ScriptDataPool.h"
#include "zml/script/tests/ScriptTestFixture.h"

namespace {

// Reads the number out of an object's value text, so "#0000002A" gives 42. An object that is not
// attached has the text "#NULL"; no hexadecimal digit follows the #, nothing is stored, and the
// answer stays 0.
uint32_t HandleNumber(IScriptObject* o) {
  TString<unsigned short> v;
  o->GetValue(v);
  unsigned n = 0;
  std::sscanf(testsupport::Narrow(v).c_str(), "#%8X", &n);
  return n;
}

}  // namespace

// The two Attach calls must stay next to each other: the check on consecutive numbers holds only
// while nothing else takes a handle between them.
TEST_F(ScriptTest, HandlesAreConsecutiveAndLookedUpOnlyByTheirText) {
  QorPtr<IScriptObject> a = Container("a"), b = Container("b");
  Text before;
  a->GetValue(before);
  EXPECT_EQ(N(before), "#NULL");
  ASSERT_TRUE(a->Attach(nullptr));
  ASSERT_TRUE(b->Attach(nullptr));
  Text ha, hb;
  a->GetValue(ha);
  b->GetValue(hb);
  // One # and eight hexadecimal digits make nine characters.
  ASSERT_EQ(ha.Length(), 9);
  // The loop starts at 1 to pass over the #. Letters among the digits must be upper case.
  for (int i = 1; i < 9; ++i) EXPECT_TRUE(std::isxdigit(ha[i]) && !std::islower(ha[i])) << N(ha);
  EXPECT_EQ(HandleNumber(b.Get()), HandleNumber(a.Get()) + 1);

  IScriptObject* found = nullptr;
  ASSERT_TRUE(m_engine->LookupObject(ha, &found));
  EXPECT_EQ(found, a.Get());
  // A successful lookup hands out a counted reference, so each one is paired with a Release.
  found->Release();
  // found still holds the pointer of the successful lookup when the loop starts, so the null check
  // inside proves that a failed lookup clears it. The last text has valid digits but lacks the #.
  for (const char* bad : {"#NULL", "#00000000", "", "0000002A"}) {
    EXPECT_FALSE(m_engine->LookupObject(W8(bad), &found)) << bad;
    EXPECT_EQ(found, nullptr);
  }
  Text again;
  // Attach has already registered a. A second registration is refused and leaves the first handle
  // as it was.
  EXPECT_FALSE(m_engine->RegisterObject(a.Get(), again));
  a->GetValue(again);
  EXPECT_EQ(again, ha);
  EXPECT_TRUE(a->Detach(nullptr));
  EXPECT_FALSE(m_engine->LookupObject(ha, &found));
  ASSERT_TRUE(a->Attach(nullptr));
  // b took the number after a's first one, so b's number less 1 is a's old number. Attaching again
  // must give a new one, or text kept from before the Detach would name a live object again.
  EXPECT_NE(HandleNumber(a.Get()), HandleNumber(b.Get()) - 1);
  a->Detach(nullptr);
  b->Detach(nullptr);
}

TEST_F(ScriptTest, HandleNumbersSkipZeroAndNumbersInUseAfterTheWrap) {
  QorPtr<IScriptObject> one = Container("one"), two = Container("two"), three = Container("three");
  // Setting the counter makes the numbers predictable. one keeps number 1 through the whole test,
  // which puts a taken number right behind the wrap.
  m_engine->Handles().SetNextNumber(1);
  ASSERT_TRUE(one->Attach(nullptr));
  EXPECT_EQ(HandleNumber(one.Get()), 1u);
  // two takes the highest 32-bit number and the counter wraps to 0. three then passes over 0 and
  // over 1, which one still holds, and gets 2.
  m_engine->Handles().SetNextNumber(0xFFFFFFFFu);
  ASSERT_TRUE(two->Attach(nullptr));
  ASSERT_TRUE(three->Attach(nullptr));
  EXPECT_EQ(HandleNumber(two.Get()), 0xFFFFFFFFu);
  EXPECT_EQ(HandleNumber(three.Get()), 2u);  // 0 is no handle, 1 is taken
  for (auto* o : {one.Get(), two.Get(), three.Get()}) o->Detach(nullptr);
}

// The path "x.y.z" makes the objects x and y, but its last part does not name the object: leaf is
// reached as :x.y.leaf because its own name counts.
TEST_F(ScriptTest, RegisterGlobalMakesThePathAndUsesTheObjectsOwnName) {
  QorPtr<IScriptObject> leaf = Container("leaf");
  ASSERT_TRUE(m_engine->RegisterGlobal(leaf.Get(), W8("x.y.z")));
  std::string v;
  EXPECT_EQ(Run("$n = :x.y.leaf.Name();", &v), kOk) << m_log->All();
  EXPECT_EQ(v, "leaf");
  IScriptObject* z = nullptr;
  IScriptObject* y = nullptr;
  ASSERT_TRUE(m_engine->FindGlobal(W8("x"), &y));
  EXPECT_FALSE(y->FindChild(W8("z"), &z));
  y->Release();
  EXPECT_TRUE(m_engine->UnregisterGlobal(W8("x")));
  // A null object is refused with a false answer.
  EXPECT_FALSE(m_engine->RegisterGlobal(nullptr, Text()));
}

TEST_F(ScriptTest, DuplicateChildrenAreHeldButOnlyTheFirstIsFoundByName) {
  QorPtr<IScriptObject> box = Container("box");
  QorPtr<IScriptObject> first = Value("x", "1"), second = Value("x", "2");
  ASSERT_TRUE(AsContainer(box)->AddChild(first.Get()));
  // Adding the first child may have logged something; clearing here lets the next check count only
  // the lines of the second AddChild.
  m_log->Clear();
  // A duplicate name is a warning and not a failure: the answer is true and the container holds
  // both objects.
  ASSERT_TRUE(AsContainer(box)->AddChild(second.Get()));
  ASSERT_EQ(m_log->Entries().size(), 1u);
  EXPECT_EQ(m_log->Entries()[0].level, 6);
  EXPECT_EQ(m_log->Entries()[0].text, "Duplicate Script Children named x\n");
  IScriptObject* found = nullptr;
  ASSERT_TRUE(box->FindChild(W8("x"), &found));
  EXPECT_EQ(found, first.Get());
  found->Release();
  ScriptObjectList all;
  box->ListChildren(all, kScriptAnyKind, false);
  EXPECT_EQ(all.Count(), 1);  // the list walks the name table
  // ListChildren fills the list with counted references, which are given back here.
  ReleaseScriptObjects(all);

  // Removing by name takes out first, the object the name table knew. The held second child does
  // not move up into the free name by itself, so the next lookup fails.
  EXPECT_TRUE(AsContainer(box)->RemoveChild(W8("x")));
  EXPECT_FALSE(box->FindChild(W8("x"), &found));
  // Puts the child that is already held into the name table, after which its name finds it.
  EXPECT_TRUE(box->SetChildIndexed(second.Get(), true));
  ASSERT_TRUE(box->FindChild(W8("x"), &found));
  EXPECT_EQ(found, second.Get());
  found->Release();
  EXPECT_FALSE(box->FindChild(W8("X"), &found));  // names are case-sensitive

  m_log->Clear();
  EXPECT_FALSE(AsContainer(box)->RemoveChild(W8("nope")));
  EXPECT_EQ(m_log->All(), "box: Attempt to remove non-existant child <nope>\n");
}

TEST_F(ScriptTest, ChildNamesAreListedSortedWithoutCase) {
  QorPtr<IScriptObject> box = Container("box");
  // Value's temporary pointer ends with the statement, so the child lives on only through the
  // reference that the container holds.
  for (const char* n : {"gamma", "Beta", "alpha"}) AsContainer(box)->AddChild(Value(n, "").Get());
  StringArray<unsigned short> names;
  box->ListChildNames(names, kScriptAnyKind, false);
  std::vector<std::string> got;
  for (const Text& n : names) got.push_back(N(n));
  // An order by character code would put "Beta" first, since B (0x42) comes before a (0x61). The
  // names themselves keep their case.
  EXPECT_EQ(got, (std::vector<std::string>{"alpha", "Beta", "gamma"}));
}

TEST_F(ScriptTest, ChildrenCreatedOnDemandOnlyInWritableObjects) {
  QorPtr<IScriptObject> box = Container("box");
  IScriptObject* v = nullptr;
  box->SetReadOnly(true);
  // The last argument asks for a missing child to be created. A read-only container refuses that
  // and leaves the pointer null.
  EXPECT_FALSE(box->GetChild(W8("v"), &v, true));
  EXPECT_EQ(v, nullptr);
  m_log->Clear();
  EXPECT_FALSE(AsContainer(box)->AddChild(Value("w", "").Get()));
  EXPECT_EQ(m_log->All(), "box: Unable to modify non-writable array!\n");
  box->SetReadOnly(false);
  ASSERT_TRUE(box->GetChild(W8("v"), &v, true));
  // A child made on demand is a value object that already bears the name it was asked for by.
  EXPECT_EQ(v->GetKind(), kScriptData);
  Text name;
  v->GetName(name);
  EXPECT_EQ(N(name), "v");
  v->Release();
}

TEST_F(ScriptTest, ParentLinksNeverOutliveTheContainer) {
  // kept and removed are declared outside the inner block so that they outlive box: one is still a
  // child when box goes, the other was taken out before.
  QorPtr<IScriptObject> kept = Value("kept", "1");
  QorPtr<IScriptObject> removed = Value("removed", "2");
  {
    QorPtr<IScriptObject> box = Container("box");
    AsContainer(box)->AddChild(kept.Get());
    AsContainer(box)->AddChild(removed.Get());
    ASSERT_TRUE(AsContainer(box)->RemoveChildObject(removed.Get()));
    IScriptObject* parent = nullptr;
    // Removal cuts the parent link at once, while the container is still alive.
    EXPECT_FALSE(removed->GetParent(&parent));
    // A container refuses itself and its ancestors as children.
    QorPtr<IScriptObject> inner = Container("inner");
    AsContainer(box)->AddChild(inner.Get());
    m_log->Clear();
    // inner is already a child of box, so this would close a ring in which each holds the other
    // and neither count could fall to zero.
    EXPECT_FALSE(AsContainer(inner)->AddChild(box.Get()));
    EXPECT_FALSE(AsContainer(box)->AddChild(box.Get()));
    EXPECT_NE(m_log->All().find("inner: "), std::string::npos);
  }
  IScriptObject* parent = nullptr;
  // box went away at the end of the block with kept still in it. Its parent link must have been
  // cleared by then, or GetParent would hand out a pointer to a destroyed object.
  EXPECT_FALSE(kept->GetParent(&parent));
}

TEST_F(ScriptTest, ACallOnARemovedFunctionReportsThatItsObjectIsGone) {
  QorPtr<IScriptObject> box = Container("box");
  AsContainer(box)->RegisterMethod(
      W8("Ping"), W8("help"), false, [](ScriptCallContext*) { return 0; }, box.Get(), 0, 0);
  IScriptObject* ping = nullptr;
  ASSERT_TRUE(box->FindChild(W8("Ping"), &ping));
  // The pointer takes over the reference that FindChild counted, so no Release follows. It keeps
  // the function alive after its container has gone.
  QorPtr<IScriptObject> function(ping);
  ASSERT_TRUE(AsContainer(box)->RemoveChildObject(function.Get()));
  // Drops the test's reference to box, the object the method was registered for. The function has
  // to be out of the container and held separately before this.
  box = QorPtr<IScriptObject>();
  QorPtr<IScriptObject> args = Container("args");
  m_log->Clear();
  IScriptObject* result = nullptr;
  // The callback would return 0, so the false answer and the log line come from the check on the
  // missing object, and result is left null.
  EXPECT_FALSE(function->Call(&result, m_engine, nullptr, nullptr, args.Get()));
  EXPECT_EQ(m_log->All(), "Ping: Attatched object no longer exists.\n");
  EXPECT_EQ(result, nullptr);
}

// Only a text flagged as a key is translated. "/zml/help/console/Write" splits into the module
// "zml" and its key "/help/console/Write", which the fixture supplies. "/noslash" has no second
// slash to split at and comes back as it stands, without a report. An unknown module also gives
// back the text, but reports it.
TEST_F(ScriptTest, HelpTextsAndTranslationKeys) {
  QorPtr<IScriptObject> o = Container("o");
  struct Case {
    const char* help;
    bool key;
    const char* answer;
    bool reports;
  } cases[] = {
      {"plain text", false, "plain text", false},     {"", true, "No help available", false},
      {"/noslash", true, "/noslash", false},          {"/zml/help/console/Write", true, "Writes a line.", false},
      {"/other/help/x", true, "/other/help/x", true},
  };
  for (const Case& c : cases) {
    o->SetHelp(W8(c.help), c.key);
    m_log->Clear();
    Text out;
    o->Help(out, false);
    EXPECT_EQ(N(out), c.answer) << c.help;
    EXPECT_EQ(m_log->All(), c.reports ? "o: Error - no translations are available for this string.\n" : "") << c.help;
    m_log->Clear();
    // With the second argument set, a failed translation is not logged; the row for the unknown
    // module is the one that shows the difference.
    o->Help(out, true);
    EXPECT_EQ(m_log->All(), "") << c.help;
  }
}

TEST_F(ScriptTest, LogKindsAndIdentifiers) {
  m_log->Clear();
  m_engine->Log(kScriptLogError, W8("e"));
  m_engine->Log(kScriptLogWarning, W8("w"));
  // A plain number goes through as the level itself, whereas the error and warning kinds arrive as
  // 7 and 6.
  m_engine->Log(5, W8("r"));
  auto entries = m_log->Entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].level, 7);
  EXPECT_EQ(entries[1].level, 6);
  EXPECT_EQ(entries[2].level, 5);
  // The rule behind both lists: a letter or underscore comes first, then letters, digits or
  // underscores, and the empty text does not qualify.
  for (const char* ok : {"_a1", "a", "Zz_9"}) EXPECT_TRUE(m_engine->IsValidIdentifier(W8(ok))) << ok;
  for (const char* bad : {"1a", "", "a-b", "a b"}) EXPECT_FALSE(m_engine->IsValidIdentifier(W8(bad))) << bad;
}

// Values ---------------------------------------------------------------------

// Every example of values as one table: each row builds its values, acts,
// and gives what it saw (with the log's lines where it reports) as one text.
TEST_F(ScriptTest, ValueMembersIndexesAssignmentsAndDescriptions) {
  auto data = [](const QorPtr<IScriptObject>& v) { return AsScriptData(v.Get()); };
  auto text = [](IScriptObject* v) {
    Text t;
    AsScriptData(v)->GetText(t);
    return N(t);
  };
  // Writes a yes or no as one digit so that several findings fit into one text. The expected
  // "31[]" further down reads as count 3, true, empty text.
  auto flag = [](bool b) { return std::string(b ? "1" : "0"); };
  // A value {1, b: 2}.
  auto pairOf = [&]() {
    QorPtr<IScriptObject> source(NewScriptValue());
    AsScriptData(data(source)->AddElement())->SetText(W8("1"));
    // The array owns its elements and AddElement hands out a plain pointer, so there is no Release
    // here, unlike after FindChild.
    IScriptObject* named = data(source)->AddElement();
    named->SetName(W8("b"));
    AsScriptData(named)->SetText(W8("2"));
    return source;
  };
  // {"a", "b"}, and {n: {"a", "b"}} around it.
  auto abOf = [&]() {
    QorPtr<IScriptObject> pair(NewScriptValue());
    AsScriptData(data(pair)->AddElement())->SetText(W8("a"));
    AsScriptData(data(pair)->AddElement())->SetText(W8("b"));
    return pair;
  };
  auto nestedOf = [&]() {
    QorPtr<IScriptObject> outer(NewScriptValue());
    IScriptObject* inner = data(outer)->AddElement();
    // Assigning with false copies the elements, so the temporary pair may go away at the end of
    // this statement.
    inner->Assign(abOf().Get(), false);
    inner->SetName(W8("n"));
    return outer;
  };
  auto describe = [](const QorPtr<IScriptObject>& v, bool raw, int depth) {
    Text out;
    v->Describe(out, raw, depth);
    return N(out);
  };
  struct Row {
    const char* example;
    std::function<std::string()> run;
    std::string expected;
  } rows[] = {
      {"a new value is an empty scalar of its class and version 1",
       [&] {
         QorPtr<IScriptObject> v(NewScriptValue());
         Text chain;
         v->GetClassName(chain);
         return flag(data(v)->IsScalar()) + " " + std::to_string(data(v)->GetCount()) + " [" + text(v.Get()) + "] " +
                N(chain) + " " + std::to_string(v->GetVersion());
       },
       "1 0 [] ScriptDataObject 1"},
      {"calling a value with empty text runs nothing and answers true",
       [&] {
         QorPtr<IScriptObject> v(NewScriptValue());
         IScriptObject* none = nullptr;
         // The answer is stored before none is looked at, because the operands of + may be
         // evaluated in either order. The rows that read the log after an action do the same.
         const std::string called = flag(v->Call(&none, m_engine, nullptr, nullptr, nullptr));
         return called + flag(none == nullptr);
       },
       "11"},
      {"a member made by name on an empty scalar makes an array; other letter case finds it",
       [&] {
         QorPtr<IScriptObject> v(NewScriptValue());
         // The second argument creates a missing member, the third reports a failure. Creating the
         // first member is what turns the empty scalar into an array.
         IScriptObject* m = data(v)->GetMemberByName(W8("name"), true, true);
         return flag(data(v)->IsArray()) + std::to_string(data(v)->GetCount()) +
                flag(m && data(v)->GetMemberByName(W8("NAME"), false, true) == m);
       },
       "111"},
      {"member 2 made on a one-element array grows it to three empty values",
       [&] {
         QorPtr<IScriptObject> v(NewScriptValue());
         data(v)->GetMemberByName(W8("name"), true, true);
         // A name made of digits is taken as an index. The array holds one element, so asking for
         // index 2 adds elements 1 and 2 and gives a count of 3.
         IScriptObject* third = data(v)->GetMemberByName(W8("2"), true, true);
         return std::to_string(data(v)->GetCount()) + flag(data(v)->GetElement(2) == third) + "[" + text(third) + "]";
       },
       "31[]"},
      {"IsValidIndex: a hexadecimal index, a name exactly, not in other case, not past the end",
       [&] {
         QorPtr<IScriptObject> v(NewScriptValue());
         data(v)->GetMemberByName(W8("name"), true, true);
         // The array now holds "name" at index 0 and an unnamed element at 1. "0x1" is 1 and fits;
         // "2" equals the count and lies past the end. "NAME" fails here although GetMemberByName
         // would find it.
         data(v)->AddElement();
         return flag(data(v)->IsValidIndex(W8("0x1"))) + flag(data(v)->IsValidIndex(W8("name"))) +
                flag(data(v)->IsValidIndex(W8("NAME"))) + flag(data(v)->IsValidIndex(W8("2")));
       },
       "1100"},
      {"a name on a scalar with text reports, even with report clear",
       [&] {
         QorPtr<IScriptObject> s = Value("s", "text");
         // Both flags are clear, yet the line is logged: the third argument silences a missing
         // name, not the use of a name on a scalar.
         const std::string none = flag(data(s)->GetMemberByName(W8("m"), false, false) == nullptr);
         return none + "|" + m_log->All();
       },
       "1|s: Attempt to index non-array.\n"},
      {"a missing name without create reports it",
       [&] {
         QorPtr<IScriptObject> v(NewScriptValue());
         data(v)->GetMemberByName(W8("name"), true, true);
         const std::string none = flag(data(v)->GetMemberByName(W8("missing"), false, true) == nullptr);
         return none + "|" + m_log->All();
       },
       "1|: No array value named <missing>.\n"},
      {"removing the only element leaves an empty scalar; a scalar has nothing to remove",
       [&] {
         QorPtr<IScriptObject> v(NewScriptValue());
         data(v)->GetMemberByName(W8("m"), true, true);
         std::string seen = flag(data(v)->RemoveElement(0));
         // These stay separate statements because the checks must run between the first removal,
         // which empties the array, and the second, which has nothing left to remove.
         seen += flag(data(v)->IsScalar()) + "[" + text(v.Get()) + "]";
         seen += flag(data(v)->RemoveElement(0));
         return seen + "|" + m_log->All();
       },
       "11[]0|: Cannot remove an item from non-array.\n"},
      {"a copy has elements of its own, with their names",
       [&] {
         QorPtr<IScriptObject> source = pairOf(), copy(NewScriptValue());
         const bool ok = copy->Assign(source.Get(), false);
         const std::string copied = TextOf(copy.Get());
         const bool distinct = data(copy)->GetElement(0) != data(source)->GetElement(0);
         // Changes only the copy. The source is printed afterwards and must still read {1,b:2}.
         AsScriptData(data(copy)->GetElement(0))->SetText(W8("9"));
         return flag(ok) + copied + flag(distinct) + TextOf(source.Get());
       },
       "1{1,b:2}1{1,b:2}"},
      {"a shared array holds the very elements of its source",
       [&] {
         QorPtr<IScriptObject> source = pairOf(), shared(NewScriptValue());
         // With true the elements are not copied: both arrays point to the same objects, which the
         // pointer comparisons below prove.
         const bool ok = shared->Assign(source.Get(), true);
         return flag(ok) + TextOf(shared.Get()) + flag(data(shared)->GetElement(0) == data(source)->GetElement(0)) +
                flag(data(shared)->GetElement(1) == data(source)->GetElement(1));
       },
       "1{1,b:2}11"},
      {"an object assigned to a value: \"#NULL\" until attached, then its handle, which Dereference follows",
       [&] {
         QorPtr<IScriptObject> box = Container("box"), handle(NewScriptValue());
         handle->Assign(box.Get(), false);
         const std::string before = TextOf(handle.Get());
         box->Attach(nullptr);
         // The value holds the handle as text taken at the time of the assignment. Attaching box
         // does not update it, so box is assigned again.
         handle->Assign(box.Get(), false);
         Text boxValue;
         box->GetValue(boxValue);
         IScriptObject* deref = nullptr;
         handle->Dereference(&deref);
         const std::string after = flag(TextOf(handle.Get()) == N(boxValue)) + flag(deref == box.Get());
         deref->Release();
         box->Detach(nullptr);
         return before + " " + after;
       },
       "#NULL 11"},
      {"a read-only value takes no assignment",
       [&] {
         QorPtr<IScriptObject> v(NewScriptValue());
         v->SetReadOnly(true);
         const std::string assigned = flag(v->Assign(pairOf().Get(), false));
         return assigned + "|" + m_log->All();
       },
       "0|: Unable to assign value to read-only object\n"},
      {"Describe, depth 0, raw clear: an array of two scalars", [&] { return describe(abOf(), false, 0); },
       "{\"a\",\n\"b\"\n}"},
      {"Describe, depth 0, raw set: an array of two scalars", [&] { return describe(abOf(), true, 0); },
       "{\n  a,\n  b}"},
      {"Describe, depth 0: a scalar raw and quoted",
       [&] { return describe(Value("s", "x"), true, 0) + "|" + describe(Value("s", "x"), false, 0); }, "x|\"x\""},
      {"Describe, depth above 0: a named scalar raw (indented) and quoted",
       [&] { return describe(Value("s", "x"), true, 2) + "|" + describe(Value("s", "x"), false, 1); },
       "    s: x|s:\"x\""},
      {"Describe, depth 0, raw clear: a named array inside an array", [&] { return describe(nestedOf(), false, 0); },
       "{n:{\"a\", \n\"b\"}\n}"},
      {"Describe, depth 0, raw set: a named array inside an array", [&] { return describe(nestedOf(), true, 0); },
       "{\n  n: {\n      a,\n      b  \n}}"},
      {"Describe of a container: name, class chain and value text",
       [&] {
         // box is never attached here, so the value part of its description is "#NULL".
         QorPtr<IScriptObject> box = Container("box");
         box->AddClassName(W8("Box"));
         return describe(box, true, 0);
       },
       "(box - Object:<Box> @ #NULL)"},
  };
  for (const Row& row : rows) {
    // Several rows return the whole log as part of their text, so lines from the row before must
    // not remain.
    m_log->Clear();
    EXPECT_EQ(row.run(), row.expected) << row.example;
  }
}

TEST_F(ScriptTest, OutsideTextIsNeverRunNorDereferenced) {
  QorPtr<IScriptObject> box = Container("box");
  box->Attach(nullptr);
  Text handle;
  box->GetValue(handle);
  // The text is the true handle of an attached object. Without the mark set next it would lead to
  // box, so the mark alone decides the outcome.
  QorPtr<IScriptObject> tag = Value("tag", N(handle));
  AsScriptData(tag.Get())->SetMarks(kScriptMarkOutside);
  m_log->Clear();
  IScriptObject* deref = nullptr;
  tag->Dereference(&deref);
  // A refused dereference still hands out an object, the value itself, with a counted reference.
  EXPECT_EQ(deref, tag.Get());
  deref->Release();
  EXPECT_EQ(m_log->All(), "tag: Text from outside the program cannot name an object.\n");

  QorPtr<IScriptObject> code = Value("code", "$x = 1;");
  AsScriptData(code.Get())->SetMarks(kScriptMarkOutside);
  QorPtr<IScriptObject> copy(NewScriptValue());
  copy->Assign(code.Get(), false);
  // The mark travels with the text through an assignment; otherwise copying would be enough to
  // make the text runnable. The name does not travel, which is why the message below starts with a
  // bare colon.
  EXPECT_EQ(AsScriptData(copy.Get())->GetMarks(), kScriptMarkOutside);
  m_log->Clear();
  IScriptObject* result = nullptr;
  EXPECT_FALSE(copy->Call(&result, m_engine, nullptr, nullptr, nullptr));
  EXPECT_EQ(m_log->All(), ": Text from outside the program cannot be run as a script.\n");
  box->Detach(nullptr);
}

TEST_F(ScriptTest, ThePoolKeepsOneSpareChunk) {
  ScriptDataPool pool(64);
  std::vector<void*> blocks;
  // One block more than a chunk holds forces the pool to open a second chunk.
  for (int i = 0; i < ScriptDataPool::kBlocksPerChunk + 1; ++i) blocks.push_back(pool.Take());
  EXPECT_EQ(pool.ChunkCount(), 2);
  EXPECT_EQ(pool.BlocksInUse(), ScriptDataPool::kBlocksPerChunk + 1);
  for (void* b : blocks) pool.Give(b);
  EXPECT_EQ(pool.BlocksInUse(), 0);
  EXPECT_EQ(pool.ChunkCount(), 1);  // the other emptied chunk was freed; one stays as the spare
  // The spare chunk serves this block, so the count stays at 1.
  void* again = pool.Take();
  EXPECT_EQ(pool.ChunkCount(), 1);
  pool.Give(again);
}

// Native methods -----------------------------------------------------------

namespace {

constexpr ModuleLookupEntry kInfoRows[] = {{"warning", 6}, {"info", 2}};
constexpr ModuleLookupTable kInfoTable{kInfoRows};

// The starting values show whether a call wrote anything: -99 is none of the answers the cases
// expect, and flag starts true so that a parsed false is visible.
struct Unpacked {
  int answer = -99;
  TString<unsigned short> w1, w2;
  int32_t pair[2] = {0, 0};
  bool flag = true;
  int32_t keyword = 0;
  Guid guid{};
};
// The callbacks receive only the call context, so they leave their results here for the test to
// read.
Unpacked g_unpacked;

// A capital letter is a required argument, a small one optional. With one argument the answer is 1
// and w2 keeps "preset"; with two it is 2. The callback returns 0 even when unpacking answers -1,
// so the script call succeeds and the test can examine the answer.
int UnpackWw(ScriptCallContext* c) {
  g_unpacked.w2 = TString<unsigned short>(W(u"preset"));
  g_unpacked.answer = UnpackScriptArguments(c, ZB_SCRIPT_ARGS("Ww"), &g_unpacked.w1, &g_unpacked.w2);
  return 0;
}
int Unpack2I(ScriptCallContext* c) {
  // "2I" is one argument, an array of two integers, written to consecutive places. It therefore
  // counts as 1 in the answer.
  g_unpacked.answer = UnpackScriptArguments(c, ZB_SCRIPT_ARGS("2I"), g_unpacked.pair);
  return 0;
}
int UnpackB(ScriptCallContext* c) {
  g_unpacked.answer = UnpackScriptArguments(c, ZB_SCRIPT_ARGS("B"), &g_unpacked.flag);
  return 0;
}
int UnpackT(ScriptCallContext* c) {
  // T takes two pointers: the table to search, then the place for the number found.
  g_unpacked.answer = UnpackScriptArguments(c, ZB_SCRIPT_ARGS("T"), &kInfoTable, &g_unpacked.keyword);
  return 0;
}
int UnpackM(ScriptCallContext* c) {
  g_unpacked.answer = UnpackScriptArguments(c, ZB_SCRIPT_ARGS("M"), &g_unpacked.guid);
  return 0;
}
int BadArguments(ScriptCallContext*) { return kScriptBadArguments; }
// Only compared with other pointers. No reference is counted, so it must not be used to reach the
// object.
IScriptObject* g_target = nullptr;
int RememberTarget(ScriptCallContext* c) {
  g_target = c->target;
  return 0;
}

static_assert(script_args::MatchesOutputs<TString<unsigned short>*, TString<unsigned short>*>("Ww"));
static_assert(!script_args::MatchesOutputs<TString<unsigned short>*, int32_t*>("Ww"));
// T uses up the table and one integer pointer, and 2I needs a single pointer for both of its
// integers, which makes three.
static_assert(script_args::MatchesOutputs<const ModuleLookupTable*, int32_t*, int32_t*>("T2I"));
static_assert(!script_args::MatchesOutputs<int32_t*>("2W"));
// Both pointer types fit; the letters are refused because a required argument follows an optional
// one.
static_assert(!script_args::MatchesOutputs<int32_t*, int32_t*>("iI"));

}  // namespace

TEST_F(ScriptTest, UnpackingByTypeLetters) {
  QorPtr<IScriptObject> lib = Container("lib");
  struct Method {
    const char* name;
    // The method for "2I" is called I2 because a script identifier cannot begin with a digit.
    ScriptMethodCallback callback;
  } methods[] = {{"Ww", &UnpackWw}, {"I2", &Unpack2I}, {"B", &UnpackB},
                 {"T", &UnpackT},   {"M", &UnpackM},   {"Bad", &BadArguments}};
  for (const Method& m : methods)
    AsContainer(lib)->RegisterMethod(W8(m.name), Text(), false, m.callback, lib.Get(), 0, 0);
  // An empty path puts the object at the top of the global namespace under its own name, here
  // :lib.
  ASSERT_TRUE(m_engine->RegisterGlobal(lib.Get(), Text()));

  struct Case {
    const char* call;
    int answer;
    // A piece of the state text to search for. The empty text is found in every string, so the
    // failing rows test the answer alone.
    const char* check;
  } cases[] = {
      {":lib.Ww(\"a\")", 1, "w2=preset"},
      {":lib.Ww(\"a\", \"b\")", 2, "w2=b"},
      {":lib.Ww(\"a\", \"b\", \"c\")", -1, ""},
      {":lib.Ww()", -1, ""},
      {":lib.I2(5)", -1, ""},
      {":lib.I2({3, \"0x10\"})", 1, "pair=3,16"},
      {":lib.I2({3})", -1, ""},
      {":lib.B(\"FALSE\")", 1, "flag=0"},
      {":lib.B(\"0\")", 1, "flag=0"},
      {":lib.B(\"yes\")", 1, "flag=1"},
      {":lib.B(\"\")", -1, ""},
      {":lib.T(\"INFO\")", 1, "keyword=2"},
      {":lib.T(\"nope\")", -1, ""},
      {":lib.M(\"5D24FC4D-FB2F-4783-9D75-0B034132082E\")", 1, "guid=5D24FC4D"},
      {":lib.M(\"{5D24FC4D-FB2F-4783-9D75-0B034132082E}\")", -1, ""},
  };
  for (const Case& c : cases) {
    // Without this reset a value written by the row before could satisfy the check of this one.
    g_unpacked = Unpacked();
    EXPECT_EQ(Run(c.call), kOk) << c.call << m_log->All();
    EXPECT_EQ(g_unpacked.answer, c.answer) << c.call;
    char guid[16];
    // Data1 is the first group of the GUID, eight digits, which is enough to tell a parsed GUID
    // from the zeroed one.
    std::snprintf(guid, sizeof guid, "%08X", g_unpacked.guid.Data1);
    const std::string state = "w2=" + N(g_unpacked.w2) + " pair=" + std::to_string(g_unpacked.pair[0]) + "," +
                              std::to_string(g_unpacked.pair[1]) + " flag=" + std::to_string(g_unpacked.flag) +
                              " keyword=" + std::to_string(g_unpacked.keyword) + " guid=" + guid;
    EXPECT_NE(state.find(c.check), std::string::npos) << c.call << ": " << state;
  }
  m_log->Clear();
  // A callback that returns kScriptBadArguments makes the engine log the message under the
  // method's name and fail the script.
  EXPECT_EQ(Run(":lib.Bad(1)"), kErrInvalidParameter);
  EXPECT_EQ(m_log->Entries().at(0).text, "Bad: Invalid Parameters. See Help()\n");
  EXPECT_EQ(m_log->Entries().at(0).level, 7);
  m_engine->UnregisterGlobal(W8("lib"));
}

TEST_F(ScriptTest, TheTargetIsTheOwnerOrTheObjectCalledOn) {
  QorPtr<IScriptObject> owner = Container("owner");
  QorPtr<IScriptObject> free = Container("free");
  // Given an owner, the method has that object as its target. The null owner in the next
  // registration leaves the target to the object the call is made on.
  AsContainer(owner)->RegisterMethod(W8("Owned"), Text(), false, &RememberTarget, owner.Get(), 0, 0);
  AsContainer(free)->RegisterMethod(W8("Loose"), Text(), false, &RememberTarget, nullptr, 0, 0);
  m_engine->RegisterGlobal(owner.Get(), Text());
  m_engine->RegisterGlobal(free.Get(), Text());
  IScriptObject* loose = nullptr;
  ASSERT_TRUE(free->FindChild(W8("Loose"), &loose));
  EXPECT_EQ(loose->GetVersion(), kScriptVersion1);
  Text chain;
  loose->GetClassName(chain);
  EXPECT_EQ(N(chain), "Generic Object");
  // A method without owner is found through any object that holds it and
  // works on the object it is called on.
  ASSERT_TRUE(AsContainer(owner)->AddChild(loose));
  // The containers hold references of their own, so the one from FindChild can go once AddChild is
  // done.
  loose->Release();
  EXPECT_EQ(Run(":owner.Owned()"), kOk);
  EXPECT_EQ(g_target, owner.Get());
  EXPECT_EQ(Run(":app.Name()"), kOk);
  EXPECT_EQ(Run("$x = :app; $x.Name();"), kOk);
  IScriptObject* app = nullptr;
  ASSERT_TRUE(m_engine->FindGlobal(W8("app"), &app));
  // The temporary pointer takes over the reference to app and drops it at the end of the
  // statement. app lives on in the global namespace, and is looked up again below for the
  // comparison.
  AsContainer(QorPtr<IScriptObject>(app))->RegisterMethod(W8("Loose2"), Text(), false, &RememberTarget, nullptr, 0, 0);
  EXPECT_EQ(Run(":app.Loose2()"), kOk);
  IScriptObject* appAgain = nullptr;
  m_engine->FindGlobal(W8("app"), &appAgain);
  EXPECT_EQ(g_target, appAgain);
  appAgain->Release();
  m_engine->UnregisterGlobal(W8("owner"));
  m_engine->UnregisterGlobal(W8("free"));
}

TEST_F(ScriptTest, MethodsThatRunScriptTextsRefuseOutsideText) {
  QorPtr<IScriptObject> args = Container("args");
  QorPtr<IScriptObject> params(NewScriptValue());
  params->SetName(W8("params"));
  // If this text ever ran, it would leave a child named ran on :user, which the last line of the
  // test looks for.
  QorPtr<IScriptObject> tag = Value("", ":user.ran = 1;");
  AsScriptData(tag.Get())->SetMarks(kScriptMarkOutside);
  AsScriptData(params.Get())->AppendElement(tag.Get());
  // Children of the argument container are variables to the script, so the scripts below reach the
  // marked text as $params[0].
  AsContainer(args)->AddChild(params.Get());
  m_log->Clear();
  EXPECT_EQ(m_engine->Execute(W8(":user.BroadcastScript($params[0]);"), nullptr, nullptr, args.Get(), nullptr),
            kErrInvalidParameter);
  EXPECT_EQ(m_log->Entries().at(0).text, "BroadcastScript: Text from outside the program cannot be run as a script.\n");
  m_log->Clear();
  // Joining the marked text to an empty literal yields a new value, and the mark has to pass to
  // it. The next script tests the same for the assigning form |=.
  EXPECT_EQ(m_engine->Execute(W8("$s = \"\" | $params[0]; $s();"), nullptr, nullptr, args.Get(), nullptr),
            kErrInvalidParameter);
  EXPECT_EQ(m_log->Entries().at(0).text, "s: Text from outside the program cannot be run as a script.\n");
  m_log->Clear();
  EXPECT_EQ(m_engine->Execute(W8("$s = \"\"; $s |= $params[0]; $s();"), nullptr, nullptr, args.Get(), nullptr),
            kErrInvalidParameter);
  EXPECT_EQ(m_log->Entries().at(0).text, "s: Text from outside the program cannot be run as a script.\n");
  EXPECT_EQ(m_engine->Execute(W8(":system.timer.SetTimer(\"t\", 10, $params[0], :user);"), nullptr, nullptr, args.Get(),
                              nullptr),
            kErrInvalidParameter);
  // A handle from outside does not pick the object a timer script runs on.
  IScriptObject* user = nullptr;
  ASSERT_TRUE(m_engine->FindGlobal(W8("user"), &user));
  Text userHandle;
  user->GetValue(userHandle);
  user->Release();
  // Another true handle, so that a refusal can only come from the mark. It is appended after tag
  // and is therefore $params[1].
  QorPtr<IScriptObject> handle = Value("", N(userHandle));
  AsScriptData(handle.Get())->SetMarks(kScriptMarkOutside);
  AsScriptData(params.Get())->AppendElement(handle.Get());
  m_log->Clear();
  // This time the script text is a literal of the program and only the object argument is marked,
  // hence the different message.
  EXPECT_EQ(m_engine->Execute(W8(":system.timer.SetTimer(\"t\", 10, \"ran = 1;\", $params[1]);"), nullptr, nullptr,
                              args.Get(), nullptr),
            kErrInvalidParameter);
  EXPECT_EQ(m_log->Entries().at(0).text, "SetTimer: Text from outside the program cannot name an object.\n");
  // Gives a timer that was set in spite of the refusals time to fire before the check.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Value with one argument runs a script and returns its result as text; the form with two
  // arguments, used above, makes a value object.
  EXPECT_EQ(Value(":user.DoesChildExist(\"ran\")"), "0");
}
