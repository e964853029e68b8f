// Ticker: the process-wide one-second ticker (ITicker.h).
#pragma once

#include <memory>

#include "core/services/ITicker.h"
#include "framework/foundation/CriticalSection.h"
#include "framework/foundation/QorObject.h"
#include "framework/foundation/TArray.h"
#include "platform/Event.h"
#include "platform/Thread.h"

class Ticker final : public QorObject<Ticker, ITicker> {
 public:
  static constexpr Face kFaces[] = {Face::None()};
  // A round is due this long after the previous one ended.
  static constexpr uint32_t kIntervalMs = 1000;

  // Starts the ticker thread (below normal); a ticker whose thread could not
  // be started never ticks.
  Ticker();

  int SetClient(ITickClient* client, bool add) override;

  // One round now, on the calling thread, as the ticker thread makes it.
  void TickRound();

 private:
  friend QorObject;
  ~Ticker();
  static unsigned Main(void* self);

  CriticalSection m_lock;  // the ticker lock: the clients and every round
  platform::Event m_stop{platform::EventReset::Auto};
  TArray<ITickClient*> m_clients;  // registration order, not counted
  std::unique_ptr<platform::Thread> m_thread;
};
