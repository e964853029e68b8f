// The entry points of zb2_audio_id3.so: one class, the ID3 tag filter, with
// its factory line ("Zimbrel 2 ID3 Filter") and its analog line under
// CATID_TagFilters ("ID3 Filter"), in that order. The class makes the filter
// for IID_AudioModule and IID_ID3Filter.
#include <new>

#include "audio/filters/id3/ID3Filter.h"
#include "audio/system/modulebase/ModuleClass.h"

namespace {

const ModuleClass kFilter = {&CreateID3Filter, kModulePlain, nullptr, &IID_ID3Filter};

const ComponentClass kClasses[] = {
    ModuleClassRow(CLSID_ID3Filter, "Zimbrel 2 ID3 Filter", nullptr, kFilter),
    ModuleClassRow(CLSID_ID3Filter, "ID3 Filter", &CATID_TagFilters, kFilter),
};

}  // namespace

ZB_COMPONENT_LIBRARY(kClasses, nullptr)
