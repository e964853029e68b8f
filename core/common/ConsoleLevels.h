// The console levels of the core's lines (IConsoleLog hands them back as
// written).
#pragma once

constexpr int kConsoleDebug = 1;
constexpr int kConsoleWarning = 6;
constexpr int kConsoleError = 7;
