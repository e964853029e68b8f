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

// The integer part of the one argument where it is a number an operation
// made that is no exact integer, found without reading its writing back:
// the writing keeps six significant digits, which moves the number by at
// most half a unit of the sixth, at most 5e-6 of its magnitude (and the
// reading rounds that decimal once more by far less). A fractional part
// farther than 6e-6 of the magnitude from both integers around it keeps its
// integer part through the reading. False where it may not.
bool IntegerPartOfMade(double made, int32_t* out) {
  const double magnitude = std::fabs(made);  // finite: an unrounded number is kept only so
  if (!(magnitude < 2147483647.0)) return false;
  const double fraction = magnitude - std::floor(magnitude);
  const double margin = 6e-6 * magnitude;
  if (!(fraction > margin && 1 - fraction > margin)) return false;
  *out = TruncateToInt32(made);
  return true;
}
bool MadeIntegerPart(const ScriptCallContext* context, int32_t* out) {
  ScriptDataObject* params = context->params ? AsOwnData(context->params) : nullptr;
  if (!params || params->GetCount() != 1) return false;
  ScriptDataObject* own = AsOwnData(params->GetElementAt(0, false));
  double made = 0;
  if (!own || own->MadeNumber(&made) != ScriptDataObject::Made::kGeneral) return false;
  return IntegerPartOfMade(made, out);
}

// The number a made argument reads as, as ReadMadeNumbers reads it.
double Reading(const ScriptMadeNumber& argument) {
  return argument.general ? ScriptGeneralReading(argument.number) : argument.number;
}

int TruncateMethod(ScriptCallContext* context) {
  int32_t whole = 0;
  if (MadeIntegerPart(context, &whole)) {
    SetResultNumber(context, whole);
    return kOk;
  }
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

// TruncateMethod's answer for one argument that is a number (with the
// digits, the callback runs).
bool TruncateNumbers(int32_t, const ScriptMadeNumber* arguments, int count, double* answer) {
  if (count != 1) return false;
  int32_t whole = 0;
  if (arguments[0].general && IntegerPartOfMade(arguments[0].number, &whole)) {
    *answer = whole;
    return true;
  }
  const double value = Reading(arguments[0]);
  *answer = std::isfinite(value) ? TruncateToInt32(value) : value;
  return true;
}

double PowerOrLog(int32_t selector, double a, double b) {
  return selector == kPower ? std::pow(a, b) : std::log(b) / std::log(a);
}

int PowerOrLogMethod(ScriptCallContext* context) {
  double ab[2] = {0, 0};
  if (!ReadMadeNumbers(context, ab, 2) && UnpackScriptArguments(context, ZB_SCRIPT_ARGS("DD"), &ab[0], &ab[1]) < 2)
    return kScriptBadArguments;
  const double a = ab[0], b = ab[1];
  SetResultNumber(context, PowerOrLog(context->selector, a, b));
  return kOk;
}

bool PowerOrLogNumbers(int32_t selector, const ScriptMadeNumber* arguments, int count, double* answer) {
  if (count != 2) return false;
  *answer = PowerOrLog(selector, Reading(arguments[0]), Reading(arguments[1]));
  return true;
}

}  // namespace

MathObject::MathObject() : ScriptHostObject(u"math", u"Script Math Object") {
  AddMethod(u"Truncate", u"/zml/help/base/", &TruncateMethod, kTruncate, &TruncateNumbers);
  AddMethod(u"Power", u"/zml/help/base/", &PowerOrLogMethod, kPower, &PowerOrLogNumbers);
  AddMethod(u"Log", u"/zml/help/base/", &PowerOrLogMethod, kLog, &PowerOrLogNumbers);
  Script()->SetReadOnly(true);
}
