// The entry points of stream: one class, "tcp/ip streamer", in no category; its class object makes
// network streams.
#include "framework/foundation/ComponentLibrary.h"
#include "stream/NetStream.h"

namespace {

const ComponentClass kClasses[] = {
    {CLSID_TcpIpStreamer, "tcp/ip streamer", nullptr, &CreateNewObject<NetStream, INetStream, IID_NetStream>},
};

}  // namespace

ZB_COMPONENT_LIBRARY(kClasses, nullptr)
