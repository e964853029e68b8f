// The entry points of zb2_audio_waveout: the class object of "WaveOut Output",
// which pairs a new GenericOutput (made through the framework) with a new
// device, and hands out the device's settings page.
#include <new>

#include "audio/outputs/waveout/waveOutOutput.h"
#include "audio/outputs/waveout/waveOutPage.h"
#include "framework/foundation/ComponentLibrary.h"

namespace {

IOutputDevice* MakeDevice() { return new (std::nothrow) waveOutOutput(); }

const OutputClass kWaveOut = {&MakeDevice, &IID_WaveOutOutput, &kWaveOutPage};

const ComponentClass kClasses[] = {
    OutputClassRow(CLSID_WaveOutOutput, "WaveOut Output", &CATID_OutputDevices, kWaveOut),
};

}  // namespace

ZB_COMPONENT_LIBRARY(kClasses, nullptr)
