// The entry points of stream: one class, "tcp/ip streamer", in no category; its class object makes
// network streams.
#include "framework/foundation/ComponentLibrary.h"
#include "framework/foundation/QorObject.h"
#include "stream/NetStream.h"

namespace {

int CreateStream(const ComponentClass&, const Guid& iid, void** out, IQorObject*) {
  if (iid != IID_NetStream) return kErrUnknownType;
  return HandOutNew<NetStream, INetStream>(out);
}

const ComponentClass kClasses[] = {
    {CLSID_TcpIpStreamer, "tcp/ip streamer", nullptr, &CreateStream},
};

}  // namespace

ZB_COMPONENT_LIBRARY(kClasses, nullptr)
