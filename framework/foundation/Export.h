// Marks the C entry points a library exports; everything else is hidden, so one
// library's copy of the foundation never binds to another's.
#pragma once

#define ZB_EXPORT extern "C" __attribute__((visibility("default")))
