// The plain element's pointer input: click synthesis, the starts of drags, pans and resizes, the
// hover and inside notifications, and the resize cursor.
#include "platform/MilliClock.h"
#include "toolkit/element/Element.h"

namespace {

// The event that starts what a press of the hit code's drag code does; 0 for none.
int32_t StartEventOf(uint32_t dragCode) {
  if (dragCode == kModeDragX || dragCode == kModeDragY || dragCode == kModeDrag) return kEventStartDrag;
  if (dragCode == kModePanX || dragCode == kModePanY || dragCode == kModePan) return kEventStartPan;
  if (dragCode >= kModeLeft && dragCode <= kModeBottomLeft) return kEventStartResize;
  return 0;
}

}  // namespace

ClickSettings Element::ReadClickSettings() {
  ClickSettings settings;
  struct Row {
    const char* name;
    int32_t* value;
  };
  const Row rows[] = {{"maxclickms", &settings.maxClickMs},
                      {"maxclickdistance", &settings.maxClickDistance},
                      {"maxdoubleclickms", &settings.maxDoubleClickMs}};
  for (const Row& row : rows) {
    int32_t type = 0;
    void* value = GetProperty(row.name, &type, true, false);
    // Only an integer counts; anything else keeps the default.
    if (type == kPropertyInteger) *row.value = static_cast<int32_t>(reinterpret_cast<intptr_t>(value));
  }
  return settings;
}

int32_t Element::PointerInput(int32_t code, const TPoint* point, uint32_t mode, intptr_t value) {
  const TPoint at = point ? *point : TPoint{0, 0};
  switch (code) {
    case kPointerLeftDown: {
      uint32_t dragCode = mode & kModeDragCodes;
      if (int32_t start = StartEventOf(dragCode)) {
        DragStart data{static_cast<int32_t>(dragCode), at.x, at.y, 0};
        Outer()->HandleEvent(start, 0, 0, &data, nullptr, 0, 0);
      }
      m_click.Press(platform::MilliClockNow(), at, ReadClickSettings());
      return 0;
    }
    case kPointerLeftUp: {
      if (m_click.Release(platform::MilliClockNow(), at, ReadClickSettings())) {
        TPoint release = at;
        Outer()->Notify(kNotifyDoubleClick, reinterpret_cast<intptr_t>(&release));
      }
      return 0;
    }
    case kPointerHoverOwner:
      Outer()->Notify(kNotifyHoverOwner, value);
      return 0;
    case kPointerInside:
      if (value == 0) {
        if (IToolkitWindow* window = AcquireWindow()) {
          window->ReleaseCursor(Outer());
          window->Release();
        }
      }
      Outer()->Notify(kNotifyPointerInside, value);
      return 0;
    case kPointerCursorQuery:
      return CursorForHitCode(mode & kHitCodeBits);
    default:
      return 0;
  }
}
