// genericout_testsource.so: the tests' PCM source (testsupport/audio/PcmSource.h)
// as a registered stream reader: "pcmsource://<seconds>" plays the signal of
// PcmSignal.h for that many seconds, in packets of 0.1 s, stream id 1,
// instance id 1.
#include <new>

#include "audio/system/modulebase/AudioModuleBase.h"
#include "testsupport/audio/PcmSignal.h"
#include "testsupport/audio/PcmSource.h"

namespace {

using testsupport::PcmSource;
using testsupport::PcmStream;

const PcmStream kSignal = {{FORMAT_PcmAudio, pcmsignal::kRate, pcmsignal::kChannels, pcmsignal::kBits, 0, 1},
                           pcmsignal::kPacketBytes,
                           PcmStream::kSignal};

IAudioModule* Make() { return new (std::nothrow) PcmSource(kSignal, "pcmsource://"); }

const ModuleClass kSource = {&Make, kModuleIsReader, nullptr, nullptr};

const ComponentClass kClasses[] = {
    ModuleClassRow(pcmsignal::CLSID_PcmSource, "PCM test source", &CATID_StreamReaders, kSource)};

}  // namespace

ZB_COMPONENT_LIBRARY(kClasses, nullptr)
