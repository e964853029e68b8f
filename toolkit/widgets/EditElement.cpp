/*
 * Connects the edit buffer to the window: input, the clipboard and the context menu change the
 * buffer under m_lock, and drawing reads it. An edit made by typing, deleting or pasting comes
 * back as a new text, which Apply hands to the outermost SetText, so that a kind built over the
 * element can step in before this SetText stores it and asks for a redraw. m_lock is not
 * recursive, so it has to be released before any call that leads back to a method taking it. The
 * caret, selection and background are likewise drawn through the outermost interface, after Draw
 * has let the lock go.
 */
#include "toolkit/widgets/EditElement.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "surface/IFont.h"
#include "surface/ISurface.h"
#include "toolkit/IClipboard.h"
#include "toolkit/IMenuItem.h"
#include "toolkit/IToolkit.h"
#include "toolkit/widgets/WidgetProperties.h"

namespace widgets {

namespace {

constexpr uint32_t kBackground = 0xFF000000;
constexpr uint32_t kFocusFrame = 0xFF00FFFF;
constexpr uint32_t kRestFrame = 0xFF888888;
// The top byte is the alpha, as in DrawCaret; the selection is painted after the text, which has
// to show through it.
constexpr uint32_t kSelectionColour = 0x80FFFF00;
constexpr uint32_t kCaretColour = 0x00FFFF;  // alpha from the fade
constexpr uint32_t kFillOperation = 0x1000F;
constexpr uint32_t kFrameOperation = 15;
constexpr uint32_t kFullOpacity = 256;
constexpr uint32_t kNoBackground = 0x4;
constexpr int32_t kInsertCaretWidth = 3;
constexpr char16_t kMask = u'*';

TRectF Real(const TRect& r) { return TRectF{double(r.left), double(r.top), double(r.right), double(r.bottom)}; }

// The property's type is checked before the cast, since the value comes as a bare pointer. Null
// means no usable font, and callers must handle it. They do not release the result.
IFont* FontOf(IElement* element) {
  int32_t type = 0;
  void* value = element->GetProperty("Font", &type, true, false);
  if (!value || (type != kPropertyObject && type != kPropertyCounted && type != kPropertyCountedOwned)) return nullptr;
  return static_cast<IFont*>(static_cast<IQorObject*>(value));
}

// The pointer lasts only as long as the string it came from, so callers keep that string in a
// named variable while they use it.
const unsigned short* Units(const EditBuffer::Text& t) { return reinterpret_cast<const unsigned short*>(t.c_str()); }

}  // namespace

// Goes by the stored length rather than a terminator, so a zero inside the text does not cut it
// short.
EditBuffer::Text ToBuffer(const TStringW& text) {
  return EditBuffer::Text(reinterpret_cast<const char16_t*>(text.Chars()), static_cast<size_t>(text.Length()));
}

TStringW FromBuffer(const EditBuffer::Text& text) {
  return TStringW(Units(text), static_cast<int>(text.size()));
}

EditElement::EditElement(IQorObject* outer, QCreateInstanceProc create)
    : ElementBaseOf<IEditElement>(&IID_Element, outer, create), m_create(create) {}

EditElement::~EditElement() {
  // The menu is made at the first right-click, so there may be none to release.
  if (m_menu) m_menu->Release();
}

void* EditElement::GetInterface(const Guid& iid) {
  if (iid == IID_EditElement || iid == IID_Element) return static_cast<IEditElement*>(this);
  return nullptr;
}

// Falls back to this element when there is no host or no answer, so callers need no null check.
IEditElement* EditElement::Outermost() {
  void* face = nullptr;
  if (Host() && Host()->QueryInterface(IID_EditElement, &face, false, nullptr) == kOk && face)
    return static_cast<IEditElement*>(face);
  return this;
}

// Passes this interface as the place to search from, which is the difference from Outermost; null
// means that nothing lies below.
IEditElement* EditElement::Below() {
  void* face = nullptr;
  if (!Host() || Host()->QueryInterface(IID_EditElement, &face, false, static_cast<IEditElement*>(this)) != kOk)
    return nullptr;
  return static_cast<IEditElement*>(face);
}

bool EditElement::IsSecret() { return IntegerOr(this, "secret", Lookup::kOwn, 0) != 0; }

// Brings the buffer in line with the "secret" property, which can change at any time. It has to
// run before an edit or a copy, because the buffer decides by its own flag whether to keep undo
// text and whether copying is allowed. The property is read before the lock is taken.
void EditElement::SyncSecret() {
  const bool secret = IsSecret();
  std::lock_guard<std::mutex> hold(m_lock);
  if (secret != m_buffer.Secret()) m_buffer.SetSecret(secret);
}

// Call without m_lock, as SetText takes it. No value means no change, whereas an empty text is a
// real result and is set. The caret is not sent to the end, because the buffer has already placed
// it.
void EditElement::Apply(const std::optional<EditBuffer::Text>& made) {
  if (made) Outermost()->SetText(FromBuffer(*made), false);
}

bool EditElement::Redraw() { return HandleEvent(kEventInvalidate, 0, 0, nullptr, nullptr, 0, 0); }

intptr_t EditElement::Reserved(intptr_t value) {
  IEditElement* below = Below();
  return below ? below->Reserved(value) : 0;
}

bool EditElement::GetSelection(int32_t* start, int32_t* end) {
  std::lock_guard<std::mutex> hold(m_lock);
  int32_t s = -1, e = -1;
  const bool any = m_buffer.GetSelection(&s, &e);
  if (start) *start = s;
  if (end) *end = e;
  return any;
}

bool EditElement::SetSelection(int32_t start, int32_t end) {
  bool stored;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    stored = m_buffer.SetSelection(start, end);
  }
  Redraw();
  return stored;
}

bool EditElement::ReplaceSelection(const TStringW& text, bool undoable) {
  SyncSecret();
  std::optional<EditBuffer::Text> made;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    made = m_buffer.ReplaceSelection(ToBuffer(text), undoable);
  }
  Apply(made);
  // False when there was neither a selection nor anything to insert.
  return made.has_value();
}

bool EditElement::CanUndo() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_buffer.CanUndo();
}

bool EditElement::ClearUndo() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_buffer.ClearUndo();
}

bool EditElement::Undo() {
  std::optional<EditBuffer::Text> back;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    back = m_buffer.TakeUndo();
  }
  if (!back) return false;
  // TakeUndo has already put the caret at the end of the restored text. The undo is used up, so a
  // second call answers false.
  SetText(FromBuffer(*back), false);
  return true;
}

bool EditElement::Copy() {
  SyncSecret();
  void* made = nullptr;
  if (m_create(CLSID_Tovrin, IID_Clipboard, &made, nullptr) != kOk || !made) return false;
  auto* clipboard = static_cast<IClipboard*>(made);
  bool copied = false;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    // The permission is tested first, so the clipboard is not opened when there is no selection or
    // the text is secret.
    if (m_buffer.CanCopy() && clipboard->Open()) {
      EditBuffer::Text selected = m_buffer.SelectedText();
      // The size is in bytes and includes the terminating zero: three characters give (3 + 1) * 2
      // = 8.
      copied = clipboard->SetText(Units(selected), static_cast<int32_t>((selected.size() + 1) * 2));
      clipboard->Close();
    }
  }
  clipboard->Release();
  return copied;
}

// The order matters: the text is removed only once it has reached the clipboard, so a failed copy
// loses nothing. A secret text fails in Copy and therefore stays.
bool EditElement::Cut() { return Copy() && ReplaceSelection(TStringW(), true); }

bool EditElement::Paste() {
  void* made = nullptr;
  if (m_create(CLSID_Tovrin, IID_Clipboard, &made, nullptr) != kOk || !made) return false;
  auto* clipboard = static_cast<IClipboard*>(made);
  std::vector<unsigned short> units;
  bool read = false;
  if (clipboard->Open()) {
    // Rounded down to whole 16-bit units: 7 bytes become 6, which is 3 units, and the buffer gets
    // a fourth.
    const int32_t bytes = clipboard->GetTextSize() & ~1;
    units.assign(static_cast<size_t>(bytes / 2) + 1, 0);
    read = bytes > 0 && clipboard->GetText(units.data(), bytes);
    clipboard->Close();
  }
  clipboard->Release();
  if (!read) return false;
  // The extra unit was zeroed and is not covered by the size given to GetText, so the string ends
  // there at the latest. The selection, if there is one, is replaced and the change can be undone.
  ReplaceSelection(TStringW(units.data()), true);
  return true;
}

bool EditElement::DrawCaret(ISurface* target, const TRect* rect, double alpha) {
  // An alpha of 0.5 gives 127, which becomes the top byte of the colour; clamping keeps the value
  // within that byte.
  const uint32_t a = static_cast<uint32_t>(std::clamp(alpha, 0.0, 1.0) * 255.0);
  TRectF area = Real(*rect);
  target->FillRect(&area, (a << 24) | kCaretColour, kFillOperation, 0, kFullOpacity, false, nullptr);
  return true;
}

bool EditElement::DrawSelection(ISurface* target, const TRect* rect, double) {
  TRectF area = Real(*rect);
  target->FillRect(&area, kSelectionColour, kFillOperation, 0, kFullOpacity, false, nullptr);
  return true;
}

bool EditElement::DrawBackground(ISurface* target, bool focused, double) {
  // The flag leaves out the filling only; the frame is drawn in both cases.
  if (!(QueryInfo(kInfoFlags, nullptr, 0) & kNoBackground)) target->Clear(kBackground);
  TPoint size{0, 0};
  QueryInfo(kInfoContentSize, &size, sizeof size);
  TRectF frame{0, 0, double(size.x), double(size.y)};
  target->DrawRectFrame(&frame, 1.0, 1.0, focused ? kFocusFrame : kRestFrame, kFrameOperation, 0, kFullOpacity,
                        false);
  return true;
}

void EditElement::SetCaretBlink(int32_t periodMs, double duty) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_blinkPeriod = periodMs;
  // The fade window is computed from the duty and must stay within one cycle, so it is limited to
  // 0 to 1. The period is stored as given; 0 or less turns the blinking off.
  m_blinkDuty = std::clamp(duty, 0.0, 1.0);
}

void EditElement::GetCaretBlink(int32_t* periodMs, double* duty) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (periodMs) *periodMs = m_blinkPeriod;
  if (duty) *duty = m_blinkDuty;
}

// Every edit ends here, and so does a text set from outside. Callers must not hold m_lock. An
// unchanged text with an unmoved caret costs no redraw.
void EditElement::SetText(const TStringW& text, bool caretToEnd) {
  bool changed;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    changed = m_buffer.SetText(ToBuffer(text), caretToEnd);
  }
  if (changed) Redraw();
}

void EditElement::GetText(TStringW* out) {
  std::lock_guard<std::mutex> hold(m_lock);
  *out = FromBuffer(m_buffer.GetText());
}

intptr_t EditElement::SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    // Right and bottom are added to the element's size when drawing, so an inset there is
    // negative: a width of 200 with right -4 ends the text area at 196.
    m_margins = TRect{left, top, right, bottom};
  }
  return QueryInfo(kInfoInWindow, nullptr, 0) ? Redraw() : 0;
}

void EditElement::GetMargins(TRect* out) {
  std::lock_guard<std::mutex> hold(m_lock);
  *out = m_margins;
}

// Measures the string as Draw shows it, mask included, so that a press in a secret field finds the
// character under the pointer. It takes m_lock itself and must be called without it. Without a
// font or a point the answer is 0.
int32_t EditElement::IndexAt(const TPoint* point) {
  IFont* font = FontOf(this);
  if (!font || !point) return 0;
  const bool secret = IsSecret();
  std::lock_guard<std::mutex> hold(m_lock);
  const EditBuffer::Text& text = m_buffer.GetText();
  const EditBuffer::Text shown = secret ? EditBuffer::Text(text.size(), kMask) : text;
  // From element to text coordinates: a point at 50 with a scroll of 20 and a left margin of 5 is
  // 65 into the text.
  const int32_t x = point->x + m_scroll - m_margins.left;
  const int32_t index = font->CharIndexAt(Units(shown), x);
  if (index >= 0) return index;
  // The font found no character there: left of the text means the start, otherwise the end.
  return x >= 0 ? static_cast<int32_t>(shown.size()) : 0;
}

double EditElement::CaretAlpha(const DrawContext* context, bool focused) {
  if (!focused || !context) return 1.0;
  int32_t period;
  double duty;
  GetCaretBlink(&period, &duty);
  // Looks from the last step back for the blink, known by the value 1 that KeyInput gives it.
  // Without such a step or with no period, the caret is solid.
  for (int32_t i = context->stepCount - 1; i >= 0; --i) {
    const StepRecord& step = context->steps[i];
    if (step.value != 1 || period <= 0) continue;
    // Solid until the fade starts at f of the cycle, fading over duty of it, hidden after.
    const double phase = std::fmod(double(step.elapsed), double(period)) / period;
    const double f = 0.5 - duty * 0.5;
    if (phase < f || phase > (duty + 1.0) * 0.5) return 0.0;
    return duty > 0 ? 1.0 - (phase - f) / duty : 1.0;
  }
  return 1.0;
}

// Answers whether a blink step needs a redraw, using the same fade window as CaretAlpha; the two
// must change together. With a period of 1000 and a duty of 0.4 the window runs from 0.3 to 0.7,
// so 1500 ms (phase 0.5) answers true and 1800 ms (phase 0.8) false.
bool EditElement::UpdateLook(intptr_t, void* state) {
  const auto* step = static_cast<const StepRecord*>(state);
  int32_t period;
  double duty;
  GetCaretBlink(&period, &duty);
  if (!step || period <= 0) return false;
  const double phase = std::fmod(double(step->elapsed), double(period)) / period;
  return phase >= 0.5 - duty / 2 && phase <= (1.0 + duty) / 2;
}

// Works in three stages: the background and everything asked of the element come first, then the
// text is drawn and the two rectangles are worked out under m_lock, and finally the outermost
// interface draws caret and selection without the lock, since its methods may call back into this
// element. Without a font the background is still drawn, but the answer is false.
bool EditElement::Draw(ISurface* target, const DrawContext* context) {
  if (!target) return false;
  const bool focused = QueryInfo(kInfoHasFocus, nullptr, 0) != 0;
  Outermost()->DrawBackground(target, focused, 1.0);
  IFont* font = FontOf(this);
  if (!font) return false;
  TPoint size{0, 0};
  QueryInfo(kInfoSize, &size, sizeof size);
  const bool secret = IsSecret();
  const uint32_t colour = static_cast<uint32_t>(IntegerOr(this, "fontcolor", Lookup::kUpward, int32_t(0xFFFFFFFF)));
  // A rectangle left empty means that there is nothing to draw.
  TRect caret{0, 0, 0, 0}, selection{0, 0, 0, 0};
  {
    std::lock_guard<std::mutex> hold(m_lock);
    const TRect area{m_margins.left, m_margins.top, size.x + m_margins.right, size.y + m_margins.bottom};
    const EditBuffer::Text& text = m_buffer.GetText();
    const EditBuffer::Text shown = secret ? EditBuffer::Text(text.size(), kMask) : text;
    const int32_t length = static_cast<int32_t>(shown.size());
    auto widthTo = [&](int32_t n) { return n <= 0 ? 0 : font->MeasureRun(Units(shown), std::min(n, length)); };
    const int32_t caretX = widthTo(m_buffer.Caret());
    const int32_t w = area.right - area.left, h = area.bottom - area.top;
    if (w > 0 && h > 0) {
      const EditBuffer::Text space(1, u' ');
      // Leaves room for a caret after the last character. With a width of 100 and a space of 4,
      // room is 95, so a caret at 120 scrolls the text to 25.
      const int32_t room = w - font->MeasureRun(Units(space), 1) - 1;
      if (caretX - m_scroll > room) m_scroll = caretX - room;
      // Scrolls back when the caret has moved left of the visible part. m_scroll is kept between
      // drawings, and IndexAt depends on it.
      if (caretX < m_scroll) m_scroll = caretX;
      // Keeps scrolled text out of the margins; it must be matched by the PopClip below.
      target->PushClipRect(&area, 3, true);
      const int32_t lineHeight = font->GetHeight(nullptr, 0);
      const int32_t x = area.left - m_scroll;
      font->DrawGlyphs(target, Units(shown), length, x, area.top + 1 + (h - lineHeight) / 2, kFillOperation, 0,
                       colour, 0, kFullOpacity);
      target->PopClip(1);
      int32_t s = -1, e = -1;
      if (focused && m_buffer.GetSelection(&s, &e)) {
        const int32_t end = e < 0 ? length : e;
        // The clip is already gone, so the rectangle is cut to the text area here. A selection
        // scrolled wholly out of sight ends up empty or reversed and is not drawn.
        selection = TRect{std::max(area.left, x + widthTo(s)), area.top, std::min(area.right, x + widthTo(end)),
                          area.bottom};
      }
      if (focused && caretX - m_scroll >= 0 && caretX - m_scroll <= w) {
        int32_t cw = kInsertCaretWidth;
        // In overwrite mode the caret is as wide as the character it would replace, or as a space
        // at the end of the text. A secret field measures the mask, so the width does not give the
        // character away.
        if (!m_buffer.InsertMode()) {
          const int32_t at = m_buffer.Caret();
          const EditBuffer::Text under(1, at < length ? shown[at] : u' ');
          cw = font->MeasureRun(Units(under), 1);
        }
        caret = TRect{area.left + caretX - m_scroll, area.top, area.left + caretX - m_scroll + cw, area.bottom};
      }
    }
  }
  if (caret.right > caret.left && caret.bottom > caret.top) Outermost()->DrawCaret(target, &caret, CaretAlpha(context, focused));
  if (selection.right > selection.left && selection.bottom > selection.top)
    Outermost()->DrawSelection(target, &selection, 1.0);
  return true;
}

int32_t EditElement::Notify(int32_t code, intptr_t value) {
  if (code == kNotifyInserted) {
    // An entry field takes the keyboard focus when it is pressed, whoever attaches it.
    if (auto* record = reinterpret_cast<ElementEvent*>(value)) record->flags |= kFlagTakesFocus;
  } else if (code == kNotifyAttached) {
    int32_t type = 0;
    // The value counts as text only if the type says so; the initial text then gets the caret at
    // its end.
    const auto* text = static_cast<const unsigned short*>(GetProperty("text", &type, true, false));
    if (type == kPropertyText && text) SetText(TStringW(text), true);
  }
  return ElementBaseOf<IEditElement>::Notify(code, value);
}

int32_t EditElement::ChildNotify(int32_t code, IElement* child, intptr_t value) {
  // A menu choice comes without a child, and its value is the id that FillMenu gave the entry.
  // Choices go on to the base as well.
  if (code == kNotifyItemChosen && !child) {
    switch (value) {
      case kEditUndo: Undo(); break;
      case kEditCut: Cut(); break;
      case kEditCopy: Copy(); break;
      case kEditPaste: Paste(); break;
      case kEditDelete: ReplaceSelection(TStringW(), true); break;
      // An end of -1 reaches to the end of the text; an empty field refuses the selection.
      case kEditSelectAll: SetSelection(0, -1); break;
      default: break;
    }
  }
  return ElementBaseOf<IEditElement>::ChildNotify(code, child, value);
}

int32_t EditElement::PointerInput(int32_t code, const TPoint* point, uint32_t mode, intptr_t value) {
  switch (code) {
    case kPointerLeftDown: {
      // Found before the lock is taken, because IndexAt locks too.
      const int32_t index = IndexAt(point);
      {
        std::lock_guard<std::mutex> hold(m_lock);
        m_leftSelecting = true;
        m_buffer.PressAt(index);
      }
      // The capture keeps the moves and the release coming when the drag leaves the element.
      HandleEvent(kEventCapturePointer, 0, 0, nullptr, nullptr, 0, 0);
      Redraw();
      break;
    }
    case kPointerMove: {
      bool selecting;
      {
        std::lock_guard<std::mutex> hold(m_lock);
        selecting = m_leftSelecting;
      }
      if (selecting) {
        const int32_t index = IndexAt(point);
        {
          std::lock_guard<std::mutex> hold(m_lock);
          m_buffer.DragTo(index);
        }
        Redraw();
      }
      break;
    }
    case kPointerLeftUp: {
      bool was;
      {
        std::lock_guard<std::mutex> hold(m_lock);
        was = m_leftSelecting;
        m_leftSelecting = false;
      }
      // Gives the capture back only if a press here began the selecting.
      if (was) HandleEvent(kEventReleasePointer, 0, 0, nullptr, nullptr, 0, 0);
      break;
    }
    case kPointerRightDown:
      m_rightPressed = true;
      break;
    case kPointerRightUp:
      // The menu opens on release, and only after a press that this element saw.
      if (m_rightPressed) {
        m_rightPressed = false;
        Outermost()->ShowContextMenu(point);
      }
      break;
    default:
      break;
  }
  return ElementBaseOf<IEditElement>::PointerInput(code, point, mode, value);
}

// A key that the buffer handles answers 1 and does not reach the base; the other keys and the
// focus changes do. Each edit is made under the lock and applied after it.
int32_t EditElement::KeyInput(int32_t kind, uint32_t flags, int32_t key) {
  SyncSecret();
  if (kind == kKeyCharacter) {
    bool handled = false;
    std::optional<EditBuffer::Text> made;
    {
      std::lock_guard<std::mutex> hold(m_lock);
      made = m_buffer.Character(static_cast<char16_t>(key), &handled);
    }
    Apply(made);
    if (handled) return 1;
  } else if (kind == kKeyDown) {
    EditBuffer::KeyResult result;
    {
      std::lock_guard<std::mutex> hold(m_lock);
      // The shift brings the modifier byte down to the bits that EditModifier names.
      result = m_buffer.KeyDown(key, flags >> kModifierShift);
    }
    if (result.enter) {
      // The send: the kind built over the element hears it first, then the parent.
      Outermost()->Notify(kNotifyEditEnter, 0);
      IElement* parent = nullptr;
      if (GetParentElement(&parent)) {
        parent->ChildNotify(kNotifyEditEnter, Outermost(), 0);
        // Gives back the reference that GetParentElement handed out.
        parent->Release();
      }
    }
    // Control+Z brings no text with it, so Undo and Apply do not both act on one key.
    if (result.undo) Undo();
    Apply(result.text);
    if (result.handled) {
      // Needed even after Apply, since a caret move or a change of insert mode makes no new text
      // and would not show otherwise.
      Redraw();
      return 1;
    }
  } else if (kind == kKeyFocusGained) {
    // The caret's blink: a redraw step without end, whose records the drawing reads. Its steps
    // redraw only while the caret's look changes (UpdateLook), so the focused look is drawn now.
    StepData blink{1, nullptr};
    HandleEvent(kEventRedrawStep, 0, -1, &blink, nullptr, 0, 0);
    Redraw();
  } else if (kind == kKeyFocusLost) {
    Redraw();
  }
  return ElementBaseOf<IEditElement>::KeyInput(kind, flags, key);
}

// Needs m_menu, which ShowContextMenu makes first. The two Update calls enclose the whole
// rebuilding.
bool EditElement::FillMenu() {
  IItemCollection* items = m_menu;
  items->Update(true);
  items->RemoveAll();
  bool canUndo, selected;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    canUndo = m_buffer.CanUndo();
    selected = m_buffer.HasSelection();
  }
  // Follows the rule of CanCopy but reads the property itself, so the entries are right even
  // before the buffer has been synchronised.
  const bool copyable = selected && !IsSecret();
  struct Row {
    const char* text;
    int32_t id;
    bool enabled;
  };
  const Row rows[] = {{"Undo", kEditUndo, canUndo},     {"Cut", kEditCut, copyable},
                      {"Copy", kEditCopy, copyable},    {"Paste", kEditPaste, true},
                      {"Delete", kEditDelete, selected}, {"Select All", kEditSelectAll, true}};
  for (const Row& row : rows) {
    void* made = nullptr;
    // An entry that cannot be made is left out, and the rest still appear.
    if (m_create(CLSID_Tovrin, CLSID_MenuItem, &made, nullptr) != kOk || !made) continue;
    auto* item = static_cast<IMenuItem*>(made);
    item->Init(TStringW(TStringA(row.text)), row.id, row.enabled ? 0u : uint32_t{kItemStyleDisabled});
    items->AddItem(item);
    // Drops the reference from the creation, so the collection has to hold its own.
    item->Release();
  }
  items->Update(false);
  return true;
}

bool EditElement::ShowContextMenu(const TPoint* point) {
  // The menu is made once and kept until the destructor. The look properties are set on this
  // element at that time only, so later popups do not overwrite them. If the menu cannot be made,
  // the next right-click tries again.
  if (!m_menu) {
    void* made = nullptr;
    if (m_create(CLSID_Tovrin, IID_Menu, &made, nullptr) != kOk || !made) return false;
    m_menu = static_cast<IMenu*>(made);
    SetInteger(this, "font_color1", int32_t(0xFF000000));
    SetInteger(this, "fade_duration", 500);
    SetInteger(this, "font_color2", int32_t(0xFFFFFFFF));
    SetInteger(this, "font_color3", int32_t(0x80000000));
  }
  // The entries are made afresh at every popup, so Undo, Cut, Copy and Delete are enabled by what
  // the field holds now, not by what it held at the first right-click.
  FillMenu();
  return m_menu->Popup(this, TStringW(), point, 0, kMenuPopupMode);
}

}  // namespace widgets
