/*
 * Implements a script value that is either a scalar, whose text and number are made from each
 * other when first needed, or an array of counted references to other script objects. An array has
 * no text of its own, so growing a scalar into an array clears its text and storing a number drops
 * the elements. A scalar's text may also name an engine object; child lookups and Dereference try
 * that object first and fall back on the value itself. Assign is the centre of the copying: it
 * looks at the source and picks a scalar copy, a deep copy or a sharing of elements. The marks
 * travel with an assigned value and later decide whether its text may name an object or run as
 * script.
 */
#include "zml/script/ScriptDataObject.h"

#include <cmath>
#include <new>

#include "framework/foundation/ScriptValueReaders.h"
#include "framework/foundation/TextCompare.h"
#include "zml/script/IScriptEngine.h"
#include "zml/script/ScriptDataPool.h"
#include "zml/script/ScriptNumbers.h"
#include "zml/script/ScriptValueHost.h"
#include "zml/script/ScriptTexts.h"

namespace {

// Answers the value class itself, for code of this library that reads a
// value's fields directly. Never crosses the library.
// {0B1D6A52-7C3E-4F09-9A61-2E8D5C4B7F10}
constexpr Guid IID_OwnScriptData = {0x0B1D6A52, 0x7C3E, 0x4F09, {0x9A, 0x61, 0x2E, 0x8D, 0x5C, 0x4B, 0x7F, 0x10}};

// Describe stops nesting here: an array that holds itself (through native
// code) ends in "..." rather than in a stack overflow.
constexpr int kMaxDescribeDepth = 64;

// The position a member name selects when it begins with a number.
bool LeadingIndex(const TString<unsigned short>& name, uint32_t* index) { return ReadTextUnsigned(name, index) > 0; }

// Whether target lies among the elements of an array, at any depth.
bool HoldsAtAnyDepth(IScriptData* array, IScriptObject* target) {
  // Compares by identity, not by content, and goes down only into elements that are arrays
  // themselves. Assign asks this before a deep copy.
  for (int i = 0; i < array->GetCount(); ++i) {
    IScriptObject* element = array->GetElement(i);
    if (element == target) return true;
    IScriptData* inner = AsScriptData(element);
    if (inner && inner->IsArray() && HoldsAtAnyDepth(inner, target)) return true;
  }
  return false;
}

TString<unsigned short> Indent(int depth) {
  TString<unsigned short> s;
  for (int i = 0; i < depth; ++i) s += W(u"  ");
  return s;
}

}  // namespace

// The base set here is the one IsFreeTemporary compares with later, so the two must go on using
// the same DataBase().
ScriptDataObject::ScriptDataObject() { InitBase(script_values::DataBase()); }

ScriptDataObject::~ScriptDataObject() { ReleaseElements(); }

// The result carries one reference that belongs to the caller, which is why the element code below
// pushes it into m_elements without another AddRef. Null means that memory ran out.
ScriptDataObject* NewScriptData() {
  auto* value = new (std::nothrow) ScriptDataObject;
  if (value) value->AddRef();
  return value;
}

IScriptObject* NewScriptValue() { return NewScriptData(); }

// Null and objects of another kind both give null. The kind is checked first because the cast from
// an untyped pointer is right only for kScriptData. No reference is added here.
IScriptData* AsScriptData(IScriptObject* object) {
  if (!object || object->GetKind() != kScriptData) return nullptr;
  return static_cast<IScriptData*>(object->GetKindInterface());
}

// Unlike AsScriptData this gives the class itself, so that Assign can copy the cached number and
// its state and not just the text. The pointer is borrowed.
ScriptDataObject* AsOwnData(IScriptObject* object) {
  return object ? static_cast<ScriptDataObject*>(object->QueryScriptInterface(IID_OwnScriptData)) : nullptr;
}

// Each answer is cast to the asked type before it becomes void*, since the bases may lie at
// different addresses within the object; the caller must cast back to exactly that type. No
// reference is added, so there is nothing to release.
void* ScriptDataObject::QueryScriptInterface(const Guid& iid) {
  if (iid == IID_OwnScriptData) return this;  // the interpreter's question, asked most
  if (iid == IID_OwnScriptCore) return static_cast<ScriptObjectCore*>(this);
  if (iid == IID_ScriptObject) return static_cast<IScriptObject*>(this);
  if (iid == IID_ScriptData) return static_cast<IScriptData*>(this);
  return nullptr;
}

// Stores a number and puts off the writing of its text. An exact integer goes to KeepNumber;
// another finite value, such as 0.5, is kept as made, with kUnrounded telling ReadNumber to round
// it first and kTextGeneral telling WriteDueText which format to use.
void ScriptDataObject::SetNumberAfterText(double value) {
  if (!std::isfinite(value)) {
    SetTextDirect(FormatScriptNumber(value));  // "NaN" and the infinities read as no number
    return;
  }
  ReleaseElements();
  m_text = TString<unsigned short>();
  if (IsExactScriptInteger(value)) {
    KeepNumber(value);
    return;
  }
  m_number = value;
  m_numberState = kUnrounded;
  m_textDue = kTextGeneral;
}

// One reference means that nobody but the asker holds the value, so a change to it can't be seen
// elsewhere. Elements or a base other than the shared one rule it out.
bool ScriptDataObject::IsFreeTemporary() const {
  return RefCount() == 1 && m_elements.empty() && IsBare(script_values::DataBase());
}

// Must run only while a text is due: it replaces m_text with the writing of m_number, so on a
// value whose text was set directly it would lose that text. It is const because it only fills a
// cache.
void ScriptDataObject::WriteDueText() const {
  // The writing of the rounded number is the writing of the number as made.
  m_text = m_textDue == kTextExact ? FormatScriptNumber(m_number) : FormatScriptGeneral(m_number);
  m_textDue = kTextWritten;
}

// Settles the number at most once per stored value: kUnrounded is rounded to kIsNumber, kUnread is
// parsed from the text and becomes kIsNumber or kNoNumber, and later calls use the remembered
// outcome. On false, out is left untouched.
bool ScriptDataObject::ReadNumber(double* out) const {
  if (!m_elements.empty()) return false;  // an array's text is empty
  if (m_numberState == kUnrounded) {
    m_number = ScriptGeneralReading(m_number);
    m_numberState = kIsNumber;
  }
  if (m_numberState == kUnread) {
    double read = 0;
    m_numberState = ScriptNumberInFull(Text(), &read) ? kIsNumber : kNoNumber;
    m_number = read;
  }
  if (m_numberState == kNoNumber) return false;
  *out = m_number;
  return true;
}

// The list is emptied before the first Release, because a Release may destroy an element and run
// code that comes back to this value; it then finds an empty array and no dangling pointers.
// Elements go from last to first.
void ScriptDataObject::ReleaseAllElements() {
  std::vector<IScriptObject*> old;
  old.swap(m_elements);
  for (auto it = old.rbegin(); it != old.rend(); ++it) (*it)->Release();
  // The room is kept for the elements to come (arguments of the next call).
  old.clear();
  // If a Release above led to new elements being added here, those stay and the old room is given
  // up.
  if (m_elements.empty()) m_elements.swap(old);
}

void ScriptDataObject::GetClassName(TString<unsigned short>& out) { out = W(u"ScriptDataObject"); }

// Looks up the object that this scalar's text names. A non-null result carries a reference the
// caller must release or pass on.
IScriptObject* ScriptDataObject::NamedObject() {
  if (!MayNameObject()) return nullptr;
  IScriptEngine* engine = script_values::Engine();
  IScriptObject* found = nullptr;
  if (!engine || !engine->LookupObject(m_text, &found)) return nullptr;
  // Text marked as coming from outside may not stand for an object even when the lookup succeeds,
  // so the reference just obtained is given back before the error is reported. Callers then go on
  // with the plain value.
  if (m_marks & kScriptMarkOutside) {
    found->Release();
    ReportError(TString<unsigned short>(W(script_texts::kOutsideNotObject)));
    return nullptr;
  }
  return found;
}

// The result is never null and always carries a reference: either the one from NamedObject is
// passed on, or one is added to this value. The caller releases it in both cases.
void ScriptDataObject::Dereference(IScriptObject** out) {
  IScriptObject* named = NamedObject();
  if (!named) {
    AddRef();
    named = this;
  }
  *out = named;
}

// The named object is held only for the length of the forwarded call. Its answer is final: when it
// lacks the child, this value's own children are not tried.
bool ScriptDataObject::FindChild(const TString<unsigned short>& name, IScriptObject** out) {
  if (IScriptObject* named = NamedObject()) {
    bool found = named->FindChild(name, out);
    named->Release();
    return found;
  }
  return ScriptObjectCore::FindChild(name, out);
}

bool ScriptDataObject::GetChild(const TString<unsigned short>& name, IScriptObject** out, bool create) {
  if (IScriptObject* named = NamedObject()) {
    bool found = named->GetChild(name, out, create);
    named->Release();
    return found;
  }
  return ScriptObjectCore::GetChild(name, out, create);
}

// An outside mark is refused before anything else. An empty text counts as a successful run that
// does nothing and leaves result untouched, so the caller must have set it beforehand. The engine
// passed in wins over the global one.
bool ScriptDataObject::Call(IScriptObject** result, IScriptEngine* engine, IScriptObject*, IScriptObject* thisObject,
                            IScriptObject* arguments) {
  if (m_marks & kScriptMarkOutside) {
    ReportError(TString<unsigned short>(W(script_texts::kOutsideNotScript)));
    return false;
  }
  if (Text().IsEmpty()) return true;
  if (!engine) engine = script_values::Engine();
  if (!engine) return false;
  // The text is held for the run: the script may assign to this very value.
  TString<unsigned short> script = Text();
  return engine->Execute(script, result, thisObject, arguments, this) == kOk;
}

bool ScriptDataObject::SetText(const TString<unsigned short>& text) {
  if (IsReadOnly()) {
    ReportError(TString<unsigned short>(W(script_texts::kDataNotWritable)));
    return false;
  }
  SetTextDirect(text);
  return true;
}

// Gives a borrowed pointer. With create, the gap up to the index is filled with empty values: on 2
// elements, index 5 makes elements 2, 3, 4 and 5. Being read-only stops only the growing, not the
// access to an element that exists. If memory runs out midway, the elements made so far stay.
IScriptObject* ScriptDataObject::GetElementAt(int index, bool create) {
  if (index >= 0 && index < GetCount()) return m_elements[static_cast<size_t>(index)];
  if (!create || index < 0 || index >= kMaxScriptElements) return nullptr;
  if (IsReadOnly()) {
    ReportError(TString<unsigned short>(W(script_texts::kAddMemberReadOnly)));
    return nullptr;
  }
  ClearText();
  while (GetCount() <= index) {
    IScriptObject* made = NewScriptValue();
    if (!made) return nullptr;
    m_elements.push_back(made);
  }
  return m_elements[static_cast<size_t>(index)];
}

// Finds a member by position or by name and gives a borrowed pointer. A scalar with text is no
// array and is refused even with create, while an empty value may become one. The report flag
// covers only the named part: the non-array error here and the read-only error of GetElementAt are
// reported regardless.
IScriptObject* ScriptDataObject::GetMemberByName(const TString<unsigned short>& name, bool create, bool report) {
  if (m_elements.empty() && !Text().IsEmpty()) {
    ReportError(TString<unsigned short>(W(script_texts::kIndexNonArray)));
    return nullptr;
  }
  uint32_t index = 0;
  // A name that begins with a number is never compared with element names. Positions above
  // 0x7FFFFFFF are turned away first, as they would become negative as an int.
  if (LeadingIndex(name, &index)) return index > 0x7FFFFFFFu ? nullptr : GetElementAt(static_cast<int>(index), create);
  for (IScriptObject* e : m_elements) {
    TString<unsigned short> n;
    e->GetName(n);
    // The lengths are compared first, so the name is narrowed only for elements that could match.
    if (n.Length() == name.Length()) {
      TString<char> narrow(name);
      if (CompareTextWithA(n, narrow.Chars(), TextCase::Ignore) == 0) return e;
    }
  }
  if (!create) {
    if (report) {
      TString<unsigned short> message;
      message.Format(W(script_texts::kNoArrayValue), name.Chars());
      ReportError(message);
    }
    return nullptr;
  }
  if (IsReadOnly()) {
    if (report) ReportError(TString<unsigned short>(W(script_texts::kAddMemberReadOnly)));
    return nullptr;
  }
  ClearText();
  IScriptObject* made = NewScriptValue();
  if (!made) return nullptr;
  made->SetName(name);
  m_elements.push_back(made);
  return made;
}

// Later elements move down by one, so positions held by a caller shift. The slot is erased before
// the Release, so code run by the element's destruction doesn't find it in the list.
bool ScriptDataObject::RemoveElement(int index) {
  if (m_elements.empty()) {
    ReportError(TString<unsigned short>(W(script_texts::kRemoveNonArray)));
    return false;
  }
  if (index < 0 || index >= GetCount()) {
    ReportError(TString<unsigned short>(W(script_texts::kRemoveBeyondEnd)));
    return false;
  }
  IScriptObject* gone = m_elements[static_cast<size_t>(index)];
  m_elements.erase(m_elements.begin() + index);
  gone->Release();
  return true;
}

// A negative count is taken as 0, and one above kMaxScriptElements fails without a report. The
// text is cleared even when the count stays 0, so SetCount(0) turns a scalar into an empty value.
bool ScriptDataObject::SetCount(int count) {
  if (IsReadOnly()) {
    ReportError(TString<unsigned short>(W(script_texts::kNotWritableArray)));
    return false;
  }
  if (count < 0) count = 0;
  if (count > kMaxScriptElements) return false;
  ClearText();
  // Surplus elements go from the end, each taken off the list before its Release.
  while (GetCount() > count) {
    IScriptObject* gone = m_elements.back();
    m_elements.pop_back();
    gone->Release();
  }
  while (GetCount() < count) {
    IScriptObject* made = NewScriptValue();
    if (!made) return false;
    m_elements.push_back(made);
  }
  return true;
}

// The pointer returned is borrowed; the array keeps the reference that came with the new value.
IScriptObject* ScriptDataObject::AddElement() {
  if (IsReadOnly()) {
    ReportError(TString<unsigned short>(W(script_texts::kNotWritableArray)));
    return nullptr;
  }
  if (m_elements.empty()) ClearText();
  IScriptObject* made = NewScriptValue();
  if (!made) return nullptr;
  m_elements.push_back(made);
  return made;
}

// The element itself is added, not a copy, so changes made through other holders show here too.
// The array takes a reference of its own and the caller keeps theirs.
bool ScriptDataObject::AppendElement(IScriptObject* element) {
  if (IsReadOnly()) {
    ReportError(TString<unsigned short>(W(script_texts::kNotWritableArray)));
    return false;
  }
  if (m_elements.empty()) ClearText();
  if (!element) return false;
  element->AddRef();
  m_elements.push_back(element);
  return true;
}

// A number past the end is not yet a no, since an element may bear it as its name: with 3
// elements, "5" is valid only if one of them is named "5".
bool ScriptDataObject::IsValidIndex(const TString<unsigned short>& text) {
  if (m_elements.empty()) return false;
  uint32_t index = 0;
  if (LeadingIndex(text, &index) && index < static_cast<uint32_t>(GetCount())) return true;
  for (IScriptObject* e : m_elements) {
    TString<unsigned short> n;
    e->GetName(n);
    if (n == text) return true;
  }
  return false;
}

// Nothing is emptied: a scalar keeps its text and an array its count. What changes is that
// elements which are objects are replaced by handle texts, at every depth, because data elements
// are sent through Assign(nullptr) and land here again.
void ScriptDataObject::AssignNothing() {
  for (int i = GetCount() - 1; i >= 0; --i) {
    IScriptObject*& slot = m_elements[static_cast<size_t>(i)];
    if (slot->GetKind() == kScriptData) {
      slot->Assign(nullptr, false);
      continue;
    }
    // An object becomes the value of its handle text, which Dereference
    // turns back into the object.
    IScriptObject* handle = NewScriptValue();
    // Without memory for the handle the object stays in its slot, so the slot never becomes null.
    if (!handle) continue;
    TString<unsigned short> text;
    slot->GetValue(text);
    static_cast<IScriptData*>(handle->GetKindInterface())->SetText(text);
    slot->Release();
    slot = handle;
  }
}

// The order of the cases matters: the read-only check guards them all, the null source comes
// before anything reads it, and assigning a value to itself must end before elements are released.
// With share the elements are taken over by reference, otherwise copied in depth.
bool ScriptDataObject::Assign(IScriptObject* source, bool share) {
  if (IsReadOnly()) {
    ReportError(TString<unsigned short>(W(script_texts::kAssignReadOnly)));
    return false;
  }
  if (!source) {
    AssignNothing();
    return true;
  }
  if (source == this) return true;
  ScriptDataObject* own = AsOwnData(source);
  if (own && own->m_elements.empty() && m_elements.empty()) {
    // Scalar onto scalar: nothing here is dropped, so the source needs no
    // hold of its own.
    m_marks = own->m_marks;
    CopyScalar(*own);
    return true;
  }
  // Releasing this value's elements below may drop the last other reference to the source, as in
  // $a = $a[0], where the source is one of them. The hold keeps it alive until it has been read.
  QorPtr<IScriptObject> hold(source);
  source->AddRef();
  IScriptData* data = AsScriptData(source);
  if (!data) {
    TString<unsigned short> text;
    source->GetValue(text);
    SetTextDirect(text);
    // An object's text is not script data, so no marks are carried over and those of the former
    // value are cleared.
    m_marks = kScriptMarkNone;
    return true;
  }
  m_marks = data->GetMarks();
  if (own && own->m_elements.empty()) {
    ReleaseElements();
    CopyScalar(*own);
    return true;
  }
  // Data of another class offers no cached number, so only its text is taken and a number is read
  // from that when asked for.
  if (data->IsScalar()) {
    TString<unsigned short> text;
    data->GetText(text);
    return SetText(text);
  }
  if (share) return ShareElements(data);
  if (HoldsAtAnyDepth(data, this)) {
    // The source holds this very value ($a[0] = $a, or a caller's variable
    // given the params it was passed in): copied element by element into
    // this value, the copy would meet this value again, changed already,
    // and never end. The source is copied as it stands first.
    QorPtr<IScriptObject> standing(NewScriptValue());
    // With $a = {1, 2} and $a[0] = $a, standing becomes a separate {1, 2}, and $a ends as {{1, 2},
    // 2}. The copy doesn't hold this value, so the second Assign goes straight to CopyElements.
    if (!standing || !standing->Assign(source, false)) return false;
    return Assign(standing.Get(), false);
  }
  return CopyElements(data);
}

// The four fields belong together: the text may still be due and the number unread or unrounded,
// and only the two states tell which one counts. Elements and marks are left to the caller.
void ScriptDataObject::CopyScalar(const ScriptDataObject& from) {
  m_text = from.m_text;
  m_number = from.m_number;
  m_numberState = from.m_numberState;
  m_textDue = from.m_textDue;
}

// Existing data elements are reused in place: copying 3 elements onto 5 releases the last two and
// assigns into the first three, so whoever else holds those three sees the new content.
bool ScriptDataObject::CopyElements(IScriptData* data) {
  const int count = data->GetCount();
  if (!SetCount(count)) return false;
  for (int i = count - 1; i >= 0; --i) {
    IScriptObject* from = data->GetElement(i);
    IScriptObject*& own = m_elements[static_cast<size_t>(i)];
    // Assigning into an object would change that object itself, so its slot gets a fresh value
    // first.
    if (own->GetKind() != kScriptData) {
      IScriptObject* fresh = NewScriptValue();
      if (!fresh) return false;
      own->Release();
      own = fresh;
    }
    own->Assign(from, false);
    TString<unsigned short> name;
    from->GetName(name);
    own->SetName(name);
  }
  return true;
}

// Data elements end up in both arrays, so a later change through one shows in the other. Objects
// are put in as handle texts, as in AssignNothing.
bool ScriptDataObject::ShareElements(IScriptData* data) {
  const int count = data->GetCount();
  std::vector<IScriptObject*> shared(static_cast<size_t>(count), nullptr);
  for (int i = count - 1; i >= 0; --i) {
    IScriptObject* from = data->GetElement(i);
    if (from->GetKind() == kScriptData) {
      from->AddRef();
      shared[static_cast<size_t>(i)] = from;
      continue;
    }
    IScriptObject* handle = NewScriptValue();
    if (!handle) continue;
    TString<unsigned short> text;
    from->GetValue(text);
    static_cast<IScriptData*>(handle->GetKindInterface())->SetText(text);
    shared[static_cast<size_t>(i)] = handle;
  }
  // Only now are the old elements dropped: the new list already holds its references, so an
  // element that is in both lists survives.
  ReleaseElements();
  ClearText();
  for (IScriptObject* e : shared)
    if (e) m_elements.push_back(e);
  return true;
}

// Describes what the element stands for, so a handle text shows the object it names. Depth 64 is
// still written out; 65 gives "...".
void ScriptDataObject::DescribeElement(IScriptObject* element, TString<unsigned short>& out, bool raw, int depth) {
  IScriptObject* target = nullptr;
  element->Dereference(&target);
  if (depth > kMaxDescribeDepth)
    out = W(u"...");
  else
    target->Describe(out, raw, depth);
  target->Release();
}

// Writes the value as text, nested arrays included. Raw leaves scalars unquoted and indents by
// depth; otherwise scalars are quoted. An array of "x" named a and an unnamed "y", not raw at
// depth 0, gives {a:"x", a line break, "y", a line break and }. The name is written only below the
// top level.
void ScriptDataObject::Describe(TString<unsigned short>& out, bool raw, int depth) {
  const TString<unsigned short> text =
      (m_marks & kScriptMarkSecret) ? TString<unsigned short>(W(script_texts::kSecretShown)) : Text();
  const TString<unsigned short>& name = Name();
  out = TString<unsigned short>();
  if (depth > 0) {
    if (raw) out += Indent(depth);
    if (!name.IsEmpty()) {
      out += name;
      out += raw ? W(u": ") : W(u":");
    }
  }
  if (m_elements.empty()) {
    if (raw) {
      out += text;
    } else {
      out += W(u"\"");
      out += text;
      out += W(u"\"");
    }
    return;
  }
  const TString<unsigned short> indent = Indent(depth);
  out += raw ? W(u"{\n") : W(u"{");
  for (size_t i = 0; i < m_elements.size(); ++i) {
    if (i) out += (raw || depth == 0) ? W(u",\n") : W(u", \n");
    TString<unsigned short> element;
    DescribeElement(m_elements[i], element, raw, depth + 1);
    // The element's own text already begins with its indent, and this comes on top: within an
    // array at depth 1, a line starts with 2 plus 4 spaces.
    if (raw && depth > 0) out += indent;
    out += element;
  }
  if (depth == 0)
    out += raw ? W(u"}") : W(u"\n}");
  else if (raw) {
    out += indent;
    out += W(u"\n}");
  } else {
    out += W(u"}");
  }
}
