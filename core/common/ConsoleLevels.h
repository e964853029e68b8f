// The console levels of the core's lines (IConsoleLog hands them back as
// written): the console log's own names for them.
#pragma once

#include "ioworks/log/IConsoleLog.h"
