// The entry points of tovrin: the class "tovrin" and its factory table.
#include "framework/foundation/ComponentLibrary.h"
#include "toolkit/TovrinFactory.h"

namespace {

const ComponentClass kClasses[] = {
    {CLSID_Tovrin, "tovrin", nullptr, &CreateTovrinObject},
};

}  // namespace

ZB_COMPONENT_LIBRARY(kClasses, &TovrinTeardown)
