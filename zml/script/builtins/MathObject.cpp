// math: Truncate, Power and Log in double precision, results written by the
// language's number rule (kept as numbers, their texts written when read). Results that are not finite are written "NaN",
// "Infinity" and "-Infinity"; Truncate clamps to the 32-bit range.
#include <cmath>

#include "framework/foundation/ScriptArguments.h"
#include "zml/script/ScriptMethodResults.h"
#include "zml/script/ScriptNumbers.h"
#include "zml/script/builtins/BuiltinObjects.h"

namespace {

enum MathSelector : int32_t { kTruncate, kPower, kLog };

int TruncateMethod(ScriptCallContext* context) {
  double value = 0;
  uint32_t digits = 0;
  const int given = ReadMadeNumbers(context, &value, 1) ? 1
                                                        : UnpackScriptArguments(context, ZB_SCRIPT_ARGS("Du"), &value, &digits);
  if (given < 1) return kScriptBadArguments;
  if (!std::isfinite(value)) {
    SetResultNumber(context, value);
    return kOk;
  }
  if (given == 1) {
    SetResultNumber(context, TruncateToInt32(value));
    return kOk;
  }
  const double f = std::pow(10.0, static_cast<double>(digits));
  SetResultNumber(context, TruncateToInt32(value * f) / f);
  return kOk;
}

int PowerOrLogMethod(ScriptCallContext* context) {
  double ab[2] = {0, 0};
  if (!ReadMadeNumbers(context, ab, 2) && UnpackScriptArguments(context, ZB_SCRIPT_ARGS("DD"), &ab[0], &ab[1]) < 2)
    return kScriptBadArguments;
  const double a = ab[0], b = ab[1];
  SetResultNumber(context, context->selector == kPower ? std::pow(a, b) : std::log(b) / std::log(a));
  return kOk;
}

}  // namespace

MathObject::MathObject() : ScriptHostObject(u"math", u"Script Math Object") {
  AddMethod(u"Truncate", u"/zml/help/base/", &TruncateMethod, kTruncate);
  AddMethod(u"Power", u"/zml/help/base/", &PowerOrLogMethod, kPower);
  AddMethod(u"Log", u"/zml/help/base/", &PowerOrLogMethod, kLog);
  Script()->SetReadOnly(true);
}
