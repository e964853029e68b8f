// ScriptDataObject: a script value, a scalar holding one text or an array of
// elements, with the copy rules of Assign, the four layouts of Describe and
// the marks of outside and secret text. Values are taken from and given back
// to the value pool (ScriptDataPool.h).
//
// Threading: the value has no lock of its own (scripts run one at a time);
// the core's lock guards its child table and parent link.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "framework/foundation/QorObject.h"
#include "zml/script/IScriptData.h"
#include "zml/script/ScriptDataPool.h"
#include "zml/script/ScriptNumbers.h"
#include "zml/script/ScriptObjectCore.h"

// Bounds of one value, so no script can make the process run out of memory
// by doubling a text or an array: texts of at most kMaxScriptText characters,
// arrays of at most kMaxScriptElements elements.
constexpr int kMaxScriptText = 1 << 24;
constexpr int kMaxScriptElements = 1 << 20;

class ScriptDataObject final : public QorObject<ScriptDataObject, ScriptObjectCore, IScriptData>,
                               public ScriptPooled<&ScriptDataPool::Values> {
 public:
  static constexpr Face kFaces[] = {Face::Of<IScriptData>(IID_ScriptData), Face::Of<IScriptObject>(IID_ScriptObject)};

  ScriptDataObject();

  // IScriptObject
  int GetKind() override { return kScriptData; }
  bool Call(IScriptObject** result, IScriptEngine* engine, IScriptObject* callerThis, IScriptObject* thisObject,
            IScriptObject* arguments) override;
  bool Assign(IScriptObject* source, bool share) override;
  bool FindChild(const TString<unsigned short>& name, IScriptObject** out) override;
  bool GetChild(const TString<unsigned short>& name, IScriptObject** out, bool create) override;
  void GetClassName(TString<unsigned short>& out) override;
  int GetVersion() override { return 1; }
  void SetVersion(int) override {}
  void AddClassName(const TString<unsigned short>&) override {}
  void* GetKindInterface() override { return static_cast<IScriptData*>(this); }
  void Describe(TString<unsigned short>& out, bool raw, int depth) override;
  void Dereference(IScriptObject** out) override;
  void* QueryScriptInterface(const Guid& iid) override;

  // IScriptData
  bool IsArray() override { return !m_elements.empty(); }
  bool IsScalar() override { return m_elements.empty(); }
  void GetText(TString<unsigned short>& out) override { out = Text(); }
  bool SetText(const TString<unsigned short>& text) override;
  IScriptObject* GetElement(int index) override { return GetElementAt(index, false); }
  IScriptObject* GetMember(const TString<unsigned short>& name) override { return GetMemberByName(name, false, true); }
  IScriptObject* GetElementAt(int index, bool create) override;
  IScriptObject* GetMemberByName(const TString<unsigned short>& name, bool create, bool report) override;
  bool RemoveElement(int index) override;
  int GetCount() override { return static_cast<int>(m_elements.size()); }
  bool SetCount(int count) override;
  IScriptObject* AddElement() override;
  bool AppendElement(IScriptObject* element) override;
  bool IsValidIndex(const TString<unsigned short>& text) override;
  IScriptObject* GetScriptObject() override { return this; }
  uint32_t GetMarks() override { return m_marks; }
  void SetMarks(uint32_t marks) override { m_marks = marks; }

  // Fast reads for the interpreter.
  //
  // A scalar an operation filled with a number keeps the number and writes
  // its text (FormatScriptNumber's) only when the text is first read; a
  // number that is no exact integer is kept as computed and rounded to what
  // its text reads back as (ScriptGeneralReading) only when it is first read
  // as a number. A scalar's text, once read as a number, keeps that reading
  // until the text changes. Either way every read answers what the text
  // itself would.
  const TString<unsigned short>& Text() const {
    if (m_textDue != kTextWritten) WriteDueText();
    return m_text;
  }
  void SetTextDirect(const TString<unsigned short>& text) {
    ReleaseElements();
    m_text = text;
    TextChanged();
  }
  // The text FormatScriptNumber(value) gives, written when first read.
  void SetNumberDirect(double value) {
    if (m_elements.empty() && m_text.IsEmpty() && std::isfinite(value)) {
      if (IsExactScriptInteger(value)) {
        KeepNumber(value);
      } else {
        m_number = value;
        m_numberState = kUnrounded;
        m_textDue = kTextGeneral;
      }
    } else {
      SetNumberAfterText(value);
    }
  }
  // The same for a value known to be an exact integer (IsExactScriptInteger).
  void SetIntegralNumberDirect(double value) {
    if (m_elements.empty() && m_text.IsEmpty())
      KeepNumber(value);
    else
      SetNumberAfterText(value);
  }
  // The same for a finite value whose exactness (IsExactScriptInteger) is
  // known already. The states are chosen without a branch: whether a
  // quotient is whole follows its operands, which no predictor follows.
  void SetComputedNumber(double value, bool exact) {
    if (!m_elements.empty() || !m_text.IsEmpty()) {
      SetNumberAfterText(value);
      return;
    }
    m_number = value + 0.0;  // as KeepNumber; no other value changes
    m_numberState = exact ? kIsNumber : kUnrounded;
    m_textDue = exact ? kTextExact : kTextGeneral;
  }
  // A text whose reading as a number is known already (a literal's).
  void SetTextAndNumber(const TString<unsigned short>& text, bool isNumber, double number) {
    SetTextDirect(text);
    m_numberState = isNumber ? kIsNumber : kNoNumber;
    m_number = number;
  }
  // ScriptNumberInFull of a scalar's text, read once per text.
  bool NumberDirect(double* out) const {
    if (m_numberState != kIsNumber || !m_elements.empty()) return ReadNumber(out);
    *out = m_number;
    return true;
  }
  // True when the scalar holds an integral number an operation made whose
  // text is not written yet (SetNumberDirect keeps only exact integers so):
  // *out is it.
  bool IntegralNumber(double* out) const {
    if (m_textDue != kTextExact || !m_elements.empty()) return false;
    *out = m_number;
    return true;
  }
  // How a scalar holds a number an operation made, while its text is the
  // number's writing (exact digits or "%g"): *out is the number as made.
  enum class Made { kNone, kExact, kGeneral };
  Made MadeNumber(double* out) const {
    if (!m_elements.empty()) return Made::kNone;
    *out = m_number;
    if (m_textDue == kTextExact) return Made::kExact;
    return m_numberState == kUnrounded ? Made::kGeneral : Made::kNone;
  }
  // True when the scalar holds a number read or made already: *out is it.
  bool KnownNumber(double* out) const {
    if (m_numberState == kUnrounded) return NumberDirect(out);
    if (m_numberState != kIsNumber || !m_elements.empty()) return false;
    *out = m_number;
    return true;
  }
  // The element at index, else null (GetElementAt's answer without create).
  IScriptObject* ElementDirect(int index) const {
    return index >= 0 && static_cast<size_t>(index) < m_elements.size() ? m_elements[static_cast<size_t>(index)]
                                                                        : nullptr;
  }
  // The references held to this value.
  int32_t HolderCount() const { return RefCount(); }
  // Whether the text may be the handle text of another object, whose
  // children the value's children then are (NamedObject).
  bool MayNameObject() const {
    return m_elements.empty() && m_textDue == kTextWritten && m_text.Length() >= 2 && m_text[0] == '#';
  }
  // Empty, unmarked and scalar again.
  void ClearDirect() {
    if (!m_elements.empty() || !m_text.IsEmpty() || m_textDue != kTextWritten)
      SetTextDirect(TString<unsigned short>());
    else
      TextChanged();  // empty already: only the reading of its number goes
    m_marks = kScriptMarkNone;
  }
  // A scalar only its one holder holds, as bare as a new value: an
  // operation may write its result here instead of into a new value.
  bool IsFreeTemporary() const;
  // Appends to a scalar's text in place; false when memory ran out (the text
  // is then unchanged).
  bool AppendTextDirect(const TString<unsigned short>& tail) {
    Text();
    TextChanged();
    return m_text.Assign(tail.Chars(), tail.Length(), false);
  }

 private:
  friend QorObject;
  ~ScriptDataObject();

  void ReleaseElements() {
    if (!m_elements.empty()) ReleaseAllElements();
  }
  void ReleaseAllElements();
  void AssignNothing();
  // The steps of Assign: the text with its cached number as it stands; the
  // elements copied value by value with their names; the elements shared
  // (script values held themselves, others by a value of their text).
  void CopyScalar(const ScriptDataObject& from);
  bool CopyElements(IScriptData* data);
  bool ShareElements(IScriptData* data);
  // The registered object this scalar's handle text names, counted; null
  // when none (or when the text came from outside, which is reported).
  IScriptObject* NamedObject();
  void DescribeElement(IScriptObject* element, TString<unsigned short>& out, bool raw, int depth);

  // kUnrounded: m_number is a number as computed, which reads as its
  // ScriptGeneralReading.
  enum NumberState : uint8_t { kUnread, kIsNumber, kNoNumber, kUnrounded };
  // Whether m_text is written, or still to be written from m_number by the
  // exact digits or by "%g".
  enum TextDue : uint8_t { kTextWritten, kTextExact, kTextGeneral };
  void TextChanged() {
    m_textDue = kTextWritten;
    m_numberState = kUnread;
  }
  void ClearText() {
    m_text = TString<unsigned short>();
    TextChanged();
  }
  void WriteDueText() const;
  void KeepNumber(double value) {
    m_number = value + 0.0;  // -0 is written "0", which reads as +0
    m_numberState = kIsNumber;
    m_textDue = kTextExact;
  }
  void SetNumberAfterText(double value);
  bool ReadNumber(double* out) const;

  std::vector<IScriptObject*> m_elements;  // counted
  // The cached forms are filled on reads: scripts run one at a time, and a
  // value is read by the thread that runs them.
  mutable TString<unsigned short> m_text;
  mutable double m_number = 0;
  mutable NumberState m_numberState = kUnread;
  mutable TextDue m_textDue = kTextWritten;
  uint32_t m_marks = kScriptMarkNone;
};

// A new empty value from the pool, counted once; null when memory ran out.
IScriptObject* NewScriptValue();
ScriptDataObject* NewScriptData();
// The data face of an object that is a data value, else null (uncounted).
IScriptData* AsScriptData(IScriptObject* object);
// The zml value class behind a data face made by this library, else null.
ScriptDataObject* AsOwnData(IScriptObject* object);
