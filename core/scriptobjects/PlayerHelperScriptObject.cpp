#include "core/titleformat/PlayerHelper.h"

#include "core/titleformat/TitleFormat.h"
#include "framework/foundation/BasicErrors.h"

namespace {

using Text = TString<unsigned short>;

// The given template, else the default of its kind.
Text Choose(const Text& given, PlayerHelper::Kind kind) {
  if (!given.IsEmpty()) return given;
  Text text;
  text.AssignA(PlayerHelper::DefaultTemplate(kind));
  return text;
}

Text* ExpandInto(Text* out, const Text& templ, PlayerHelper::Kind kind, const TitleFormat::VariableSet& set,
                 const void* record) {
  if (!TitleFormat::Expand(Choose(templ, kind), set, record, out)) *out = Text();
  return out;
}

// The record the seek strings read for an entry.
PlayerStatus StatusOfEntry(const PlaylistItemInfo& entry) {
  PlayerStatus status;
  status.info = entry;
  status.state = kChainPlaying;
  status.uid = entry.uid;
  return status;
}

}  // namespace

const char* PlayerHelper::DefaultTemplate(Kind kind) {
  switch (kind) {
    case kTitle:
      return "%(Method): %?(title){\t%?(artist){%(artist) / %(title)}{%(title)}\t}{%(name)}";
    case kTime:
      return "%(ClassChar)%(02Hours):%(02%Minutes):%(02%Seconds).%(02Milli)";
    case kTotalTime:
      return "%?(Known){%?(Infinite){infinite}{ %?(Estimate){~}%?(Days){%(Days) day%?(MultipleDays){s}, "
             "%(%Hours):%(02%Minutes)}{%?(Hours){%(Hours):%(02%Minutes):%(02%Seconds)}{%(Minutes):%(02%Seconds)}} "
             "}}{unknown}";
    case kTrack:
      return "03";
    case kTimeSeek:
      return " -> %?(Known){%?(Infinite){?}{ %?(Estimate){~}%?(Days){%(Days) day%?(MultipleDays){s}, "
             "%(%Hours):%(02%Minutes)}{%?(Hours){%(Hours):%(02%Minutes):%(02%Seconds)}{%(Minutes):%(02%Seconds)}} "
             "}}{unknown}";
    case kTitleSeek:
      return " -> %?(title){\t%?(artist){%(artist) / %(title)}{%(title)}\t}{%(name)}";
    case kTitleTimeSeek:
      return " -> %?(title){\t%?(artist){%(artist) / %(title)}{%(title)}\t}{%(name)} (%?(Known){%?(Infinite){?}{ "
             "%?(Estimate){~}%?(Days){%(Days) day%?(MultipleDays){s}, "
             "%(%Hours):%(02%Minutes)}{%?(Hours){%(Hours):%(02%Minutes):%(02%Seconds)}{%(Minutes):%(02%Seconds)}} "
             "}}{unknown})";
    case kInfo:
      return "%(format) - %(samplerate) %(channels), %(bitrate)";
    case kKinds:
      break;
  }
  return "";
}

int PlayerHelper::Init(IMediaCore*, IPrefs*) { return kErrNotImplemented; }

Text* PlayerHelper::GetTitleString(Text* out, const Text& templ, const PlayerStatus& status) {
  return ExpandInto(out, templ, kTitle, TitleFormat::kTitleSet, &status);
}

Text* PlayerHelper::GetTimeString(Text* out, const Text& templ, int32_t mode, const PlayerStatus& status) {
  TimeInfo time;
  bool playing = (status.state & 3) != 0;
  bool known = status.info.Has(kItemHasDuration);
  switch (mode) {
    case 1:
      time.seconds = playing && known ? status.info.duration - status.streamTime : 0.0;
      time.classChar = kTimeClassRemaining;
      break;
    case 2:
      time.seconds = playing && known ? status.info.duration : 0.0;
      time.classChar = kTimeClassTotal;
      break;
    default:
      time.seconds = playing ? status.streamTime : 0.0;
      time.classChar = kTimeClassElapsed;
      break;
  }
  if (time.seconds < 0) time.seconds = 0;
  return ExpandInto(out, templ, kTime, TitleFormat::kTimeSet, &time);
}

Text* PlayerHelper::GetTotalTimeString(Text* out, const Text& templ, double seconds, int32_t durationType) {
  TimeInfo time{seconds, kTimeClassTotal, durationType};
  return ExpandInto(out, templ, kTotalTime, TitleFormat::kTimeSet, &time);
}

Text* PlayerHelper::GetTrackString(Text* out, const Text& spec, const PlayerStatus& status) {
  *out = TitleFormat::FormatTrackNumber(Choose(spec, kTrack), status);
  return out;
}

Text* PlayerHelper::GetTimeSeekString(Text* out, const Text& templ, double seconds) {
  TimeInfo time{seconds, kTimeClassElapsed, static_cast<int32_t>(DurationType::kVerified)};
  return ExpandInto(out, templ, kTimeSeek, TitleFormat::kTimeSet, &time);
}

Text* PlayerHelper::GetTitleSeekString(Text* out, const Text& templ, const PlaylistItemInfo& entry) {
  PlayerStatus status = StatusOfEntry(entry);
  return ExpandInto(out, templ, kTitleSeek, TitleFormat::kTitleSet, &status);
}

Text* PlayerHelper::GetTitleTimeSeekString(Text* out, const Text& templ, const PlaylistItemInfo& entry,
                                           double seconds) {
  TitleTimeInfo info;
  info.status = StatusOfEntry(entry);
  info.time = {seconds, kTimeClassElapsed, static_cast<int32_t>(DurationType::kVerified)};
  return ExpandInto(out, templ, kTitleTimeSeek, TitleFormat::kTitleTimeSet, &info);
}

Text* PlayerHelper::GetInfoString(Text* out, const Text& templ, IPlayer* player) {
  return ExpandInto(out, templ, kInfo, TitleFormat::kInfoSet, player);
}
