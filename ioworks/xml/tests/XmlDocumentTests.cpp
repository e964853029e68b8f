// The document and element model: child and attribute lists, queries,
// typed getters, entities, copies and lifetime.
#include <gtest/gtest.h>

#include "ioworks/xml/tests/XmlTestSupport.h"

using namespace xmltest;

namespace {

// A negative position becomes the count of element children, yet is then used as a place among
// children of every kind, so it means "at the end" only while the parent holds nothing but
// elements.
TEST(XmlDocument, NegativePositionsCountElementChildrenOnly) {
  Doc doc;
  XmlElement& root = doc->Root();
  EXPECT_NE(nullptr, root.InsertChild("first", kXmlElement, -1));  // no element yet: -1 inserts first
  // Loading into a root that already has a child keeps that child and adds the parsed nodes after
  // it.
  ASSERT_EQ(0, Load(doc.doc, "<?pi?><e/>"));
  // Children now: first, pi, e. -1 counts 2 elements, so it inserts after the second child.
  ASSERT_NE(nullptr, root.InsertChild("mid", kXmlElement, -1));
  TString<char> name;
  EXPECT_EQ("first pi mid e ", [&] {
    std::string names;
    for (XmlElement* c = root.m_childHead; c; c = c->m_next) names += std::string(c->m_name.Chars()) + " ";
    return names;
  }());
  // Four children exist by now, so position 9 lies past the end; the insert answers null instead
  // of clamping to the last place.
  EXPECT_EQ(nullptr, root.InsertChild("x", kXmlElement, 9));
}

// Positions and counts skip the comment node even for kXmlAnyKind, though it stays linked in the
// child list. The removals below run in sequence, each answering how many visible children are
// left, so every expected number depends on the calls before it.
TEST(XmlDocument, CommentsAreInvisibleToQueries) {
  Doc doc;
  ASSERT_EQ(0, Load(doc.doc, "<r><!--c--><a k=\"V\"/><b/><a/><a k=\"v\"/></r>"));
  IXmlElement* r = doc->Root().GetChild(0, kXmlAnyKind);
  EXPECT_EQ(4, r->CountChildren(kXmlAnyKind));
  EXPECT_EQ(3, r->CountChildrenNamed("A", kXmlElement));
  // Names and values both match without regard to case: k="V" and k="v" count, while the bare a
  // does not.
  EXPECT_EQ(2, r->CountChildrenWithAttribute("a", "K", W(u"v"), kXmlElement));
  // The 1 is an index among the matches, not among the children: the second match is the fourth
  // element.
  EXPECT_EQ(r->GetChild(3, kXmlElement), r->FindChildWithAttribute("a", "k", W(u"V"), 1, kXmlElement));
  XmlElement* comment = static_cast<XmlElement*>(r)->m_childHead;
  EXPECT_EQ(kXmlComment, comment->GetType());
  // A comment can still serve as the starting point for finding the next visible sibling.
  EXPECT_EQ(r->GetChild(0, kXmlAnyKind), r->GetNextSibling(comment));
  EXPECT_EQ(4, r->RemoveChild(comment));
  EXPECT_EQ(3, r->RemoveChildNamed(W(u"B"), 0, kXmlAnyKind));
  // Takes the last a, the second match, and leaves the first a and the bare one.
  EXPECT_EQ(2, r->RemoveChildWithAttribute("a", "k", W(u"v"), 1, kXmlElement));
  // Two children are left, at positions 0 and 1, so position 2 removes nothing and answers the
  // special code rather than a count.
  EXPECT_EQ(kXmlNothingRemoved, r->RemoveChildAt(2, kXmlAnyKind));
  EXPECT_EQ(1, r->RemoveChildAt(1, kXmlAnyKind));
  // Removing the last node must move the tail pointer back to the survivor.
  EXPECT_EQ(static_cast<XmlElement*>(r)->m_childTail, r->GetChild(0, kXmlAnyKind));
}

// Each getter is given a fallback that differs from most expected results, so a value really read
// can be told from a default.
TEST(XmlDocument, TextAndAttributeGetters) {
  Doc doc;
  ASSERT_EQ(0, Load(doc.doc,
                    "<r e=\"\" amp=\"&amp;lt;\" t=\"TRUE\" y=\"yes\" z=\"0\" big=\"0x80000000\" cap=\"0X10\" "
                    "oct=\"010\" neg=\"-1\" d=\"2.5\" hd=\"0x10\" junk=\"q\">  x</r><s>  \r\n</s><n>010</n>"));
  IXmlElement* r = doc->Root().GetChild(0, kXmlElement);
  TString<unsigned short> v;
  // An attribute that is present but empty gets the default, just like a missing one.
  EXPECT_EQ("dflt", Narrow(r->GetAttribute(v, "e", W(u"dflt"), true)));
  // Stored values are decoded once: "&amp;lt;" reads as "&lt;", decode or not.
  EXPECT_EQ("&lt;", Narrow(r->GetAttribute(v, "AMP", nullptr, true)));
  EXPECT_EQ("&lt;", Narrow(r->GetAttribute(v, "amp", nullptr, false)));
  EXPECT_TRUE(r->GetAttributeBool("t", false));
  EXPECT_TRUE(r->GetAttributeBool("y", true));
  EXPECT_FALSE(r->GetAttributeBool("z", true));
  // Hex digits fill all 32 bits, so 0x80000000 comes out as the lowest signed value instead of
  // falling back to 7.
  EXPECT_EQ(INT32_MIN, r->GetAttributeLong("big", 7));
  // Only a lower-case 0x marks hex here; "0X10" is read as decimal and stops at the X, giving 0.
  EXPECT_EQ(0, r->GetAttributeLong("cap", 7));
  // A leading zero in an attribute stays decimal, whereas the element text "010" further down is
  // read as octal and gives 8.
  EXPECT_EQ(10, r->GetAttributeLong("oct", 7));
  EXPECT_EQ(7, r->GetAttributeLong("junk", 7));
  EXPECT_EQ(7, r->GetAttributeLong("missing", 7));
  EXPECT_EQ(4294967295u, r->GetAttributeUnsigned("neg", 7));
  EXPECT_EQ(2.5, r->GetAttributeDouble("d", 0));
  EXPECT_EQ(16.0, r->GetAttributeDouble("hd", 0));
  EXPECT_EQ(1.5, r->GetAttributeDouble("junk", 1.5));
  EXPECT_EQ(8, doc->Root().GetChild(2, kXmlElement)->GetTextLong(0));
  EXPECT_EQ(r->GetTextPtr(), r->GetTextOr(W(u"d")));
  // Text made only of blanks and line ends counts as no text, so the default comes back; "  x"
  // above keeps its own pointer.
  EXPECT_EQ(W(u"d"), doc->Root().GetChild(1, kXmlElement)->GetTextOr(W(u"d")));
  EXPECT_EQ(0, r->GetLine(3));
}

TEST(XmlDocument, AttributePositions) {
  Doc doc;
  IXmlElement* e = doc->Root().InsertChild("e", kXmlElement, 0);
  e->InsertAttribute("b", W(u"2"), -1);
  e->InsertAttribute("a", W(u"1"), 0);
  e->InsertAttribute("c", nullptr, -1);
  e->InsertEmptyAttribute(1);
  // A position past the end adds nothing, so the count below is 4: b, a, c and the nameless one.
  EXPECT_EQ(nullptr, e->InsertAttribute("x", nullptr, 9));
  EXPECT_EQ(4, e->GetAttributeCount());
  // The attribute from InsertEmptyAttribute has a null name, not an empty string.
  EXPECT_EQ(nullptr, e->GetAttributeAt(1)->name.Data());
  EXPECT_EQ(e->GetAttributeAt(2), e->GetNextAttribute(e->GetAttributeAt(1)));
  // Removal by name ignores case and answers how many attributes remain.
  EXPECT_EQ(3, e->RemoveAttribute("B"));
  EXPECT_EQ(2, e->RemoveAttributeAt(2));
  EXPECT_EQ(kXmlNothingRemoved, e->RemoveAttribute("zz"));
  EXPECT_EQ(1, e->InsertAttribute("d", W(u"4"), -1) ? e->GetAttributeCount() - 2 : -1);
}

TEST(XmlDocument, EntitiesListAndLookup) {
  Doc doc;
  ASSERT_EQ(0, Load(doc.doc, "<!ENTITY one \"1\"><!ENTITY two \"2\"><a/>"));
  XmlElement& root = doc->Root();
  TString<unsigned short> out;
  EXPECT_EQ("1 2", Narrow(root.DecodeEntities(out, Wide("&one; &two;"))));
  // Entities are indexed from 0 in the order declared, and lookup ignores case.
  EXPECT_EQ(doc->GetEntityAt(1), doc->FindEntity(W(u"TWO")));
  EXPECT_EQ(1, doc->RemoveEntity(W(u"ONE")));
  // A reference to an entity no longer declared is left in the text as written.
  EXPECT_EQ("&one; 2", Narrow(root.DecodeEntities(out, Wide("&one; &two;"))));
  EXPECT_EQ(kXmlNothingRemoved, doc->RemoveEntityAt(5));
  doc->AddEntity(Wide("amp"), Wide("not this"));
  EXPECT_EQ("&", Narrow(root.DecodeEntities(out, Wide("&amp;"))));  // built-in names keep their value
  // The list holds two and the added amp: the declaration is stored even though decoding passes it
  // over.
  EXPECT_EQ(2, doc->GetEntityCount());
}

TEST(XmlDocument, CopyFromCopiesTheTreeNotTheEntities) {
  Doc source, copy;
  ASSERT_EQ(0, Load(source.doc, "<!ENTITY e \"v\">\n<a x=\"1\">t<b/><!--c--></a>"));
  // This child exists before the copy, to show that CopyFrom keeps it and puts the copied nodes
  // ahead of it.
  copy->Root().InsertChild("own", kXmlElement, -1);
  copy->CopyFrom(source.doc);
  EXPECT_EQ(0, copy->GetEntityCount());
  std::string expected = Dump(&source->Root());
  expected.insert(expected.size(), "  2 [own] null @0,0,0 off 0\n");
  EXPECT_EQ(expected, Dump(&copy->Root()));
  IXmlElement* a = copy->Root().GetChild(0, kXmlElement);
  EXPECT_EQ(&copy->Root(), a->GetParent());
  // InsertCopy of a node into itself copies what it held before.
  IXmlElement* inner = a->InsertCopy(a, -1);
  ASSERT_NE(nullptr, inner);
  // The inner copy holds only b. Had it seen itself being inserted, it would count a second
  // element.
  EXPECT_EQ(1, inner->CountChildren(kXmlElement));
}

// The document is held by hand because it has to go away mid-test. The element needs its own
// reference before that release, or it would be destroyed with the tree.
TEST(XmlDocument, NodesOutliveTheirDocument) {
  XmlDocument* doc = new XmlDocument;
  doc->AddRef();
  ASSERT_EQ(0, Load(doc, "<!ENTITY e \"v\"><a><b/></a>"));
  IXmlElement* a = doc->Root().GetChild(0, kXmlElement);
  a->AddRef();
  doc->Release();
  EXPECT_EQ(nullptr, a->GetParent());  // the root went away
  TString<unsigned short> out;
  // The declared entity still decodes, so the entity table must live as long as any node that uses
  // it.
  EXPECT_EQ("v &", Narrow(a->DecodeEntities(out, Wide("&e; &amp;"))));
  EXPECT_EQ(1, a->CountChildren(kXmlElement));
  EXPECT_EQ(0, a->Release());
}

// Each pass nests one level deeper. Removing the top node frees all 300000, and a destructor that
// called itself per level could run out of stack.
TEST(XmlDocument, DeepTreesAreDestroyedWithoutRecursion) {
  Doc doc;
  IXmlElement* e = &doc->Root();
  for (int i = 0; i < 300000; ++i) e = e->InsertChild("d", kXmlElement, -1);
  EXPECT_EQ(1, doc->Root().CountChildren(kXmlElement));
  EXPECT_EQ(0, doc->Root().RemoveChildAt(0, kXmlElement));
}

TEST(XmlDocument, QueryInterfaceAnswers) {
  Doc doc;
  void* out = nullptr;
  EXPECT_EQ(0, doc->GetRoot()->QueryInterface(IID_XmlDocument, &out, true, nullptr));
  EXPECT_EQ(static_cast<IXmlDocument*>(doc.doc), out);
  // A successful query adds a reference to the document; this gives it back, leaving the one held
  // by doc.
  EXPECT_EQ(1, doc->Release());
  EXPECT_EQ(kErrUnknownType, doc->QueryInterface(IID_ErrorStrings, &out, true, nullptr));
  IXmlElement* a = doc->Root().InsertChild("a", kXmlElement, -1);
  // Only the root answers for the document; an ordinary element refuses.
  EXPECT_EQ(kErrUnknownType, a->QueryInterface(IID_XmlDocument, &out, true, nullptr));
  EXPECT_EQ(2, doc->GetRoot()->AddRef());
  EXPECT_EQ(1, doc->GetRoot()->Release());
}

}  // namespace
