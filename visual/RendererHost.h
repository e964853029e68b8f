// RendererHost: what a plug-in is handed of the player it shows (ZvpPlugin.h): the VisualHost record
// of component visuals with its VisAudioData (the audio store read at the player's instance), and
// the IVisHostQuery face of first-version modules. One per renderer and player; it counts the player.
//
// Threading: plug-ins may call every operation from any thread; the player and the store lock
// themselves, the module name is read under the module's lock.
#pragma once

#include <cstdint>
#include <string>

#include "core/player/IPlayer.h"
#include "visual/IVisAudioStore.h"
#include "visual/ZvpPlugin.h"

namespace visual {

class VisualModule;

class RendererHost {
 public:
  RendererHost(IPlayer* player, VisualModule* module, IVisAudioStore* store);
  ~RendererHost();
  RendererHost(const RendererHost&) = delete;
  RendererHost& operator=(const RendererHost&) = delete;

  VisualHost* Host() { return &m_record.host; }
  IVisHostQuery* Query() { return &m_record.host.query; }
  IPlayer* Player() const { return m_player; }

  // The host queries (IVisHostQuery), answered for the player.
  bool QueryInt(const char* name, int32_t* out) const;
  char* QueryString(const char* name) const;
  // The audio (VisAudioData).
  uint32_t InstanceId() const;
  bool PlayState(int32_t* state, int64_t* heard, int64_t* first, int64_t* last) const;
  int64_t HeardBytes() const;
  int32_t Samples(uint64_t position, uint32_t channel, uint32_t count, int8_t* buffer) const;
  bool Format(int32_t* channels, int32_t* rate, int32_t* bits) const;
  bool Real(const char16_t* name, double* out) const;
  bool Text(const char16_t* name, uint16_t* buffer, int32_t capacity) const;
  VisualModule* Module() const { return m_module; }

 private:
  // The records handed out, each followed by its owner so the plain functions find their way back.
  struct HostRecord {
    VisualHost host;
    RendererHost* owner;
  };
  struct AudioRecord {
    VisAudioData data;
    RendererHost* owner;
  };

  IPlayer* m_player;
  VisualModule* m_module;
  IVisAudioStore* m_store;
  HostRecord m_record{};
  AudioRecord m_audio{};

  friend struct HostTables;
};

}  // namespace visual
