// UnpackScriptArguments: the arguments of a native script method converted by
// a pattern of type letters, checked against the outputs when the
// method is compiled.
//
//   TString<unsigned short> text;
//   int32_t level = 3;  // optional arguments keep what the caller preset
//   if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("Wt"), &text, &kLevelTable, &level) < 0)
//     return kScriptBadArguments;
//
// A pattern is a text of items, each an optional decimal count and a
// letter; upper-case letters are required arguments, lower-case optional
// ones, and every required item comes first. The outputs, in item order:
//   A  TString<char>*            the text in 8-bit characters
//   B  bool*                     empty fails; "0" or "false" (any case) false; else true
//   D  double*                   ReadTextDouble; at least one character used
//   I  int32_t*                  ReadTextLong; at least one digit used
//   M  Guid*                     the GUID text form without braces
//   T  const ModuleLookupTable*, then int32_t*: the text looked up by name
//   U  uint32_t*                 ReadTextUnsigned
//   W  TString<unsigned short>*  the text unchanged
// A count n above 1 (with D, I, T and U) takes an array of exactly n elements
// into n consecutive outputs. A pattern whose letters do not match the
// outputs' types does not compile.
//
// Answers: the number of arguments given on success, kScriptArgumentsFailed
// (-1) when fewer than the required or more than all items were given, or
// when an argument does not convert (outputs written before it stay
// written). It never reports; callbacks answer kScriptBadArguments for it.
//
// Threading: reads the call's params value; no state of its own.
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "framework/foundation/Guid.h"
#include "framework/foundation/ModuleLookupTable.h"
#include "framework/foundation/TString.h"

struct ScriptCallContext;
class IScriptEngine;

constexpr int kScriptArgumentsFailed = -1;

// The engine a native method runs in: the call's own, else the process's
// script engine; counted (empty when neither is there).
QorPtr<IScriptEngine> CallEngine(const ScriptCallContext* context);
// A failed call told on the script log of CallEngine's engine, as an error
// line "<method>: <message>"; nothing when there is no engine.
void ReportScriptError(const ScriptCallContext* context, const TString<unsigned short>& message);

namespace script_args {

// What an output pointer receives.
enum class Out { Text8, Bool, Double, Int, Guid, Table, Unsigned, Text16, Other };

template <class T>
struct OutOf {
  static constexpr Out value = Out::Other;
};
template <>
struct OutOf<TString<char>*> {
  static constexpr Out value = Out::Text8;
};
template <>
struct OutOf<bool*> {
  static constexpr Out value = Out::Bool;
};
template <>
struct OutOf<double*> {
  static constexpr Out value = Out::Double;
};
template <>
struct OutOf<int32_t*> {
  static constexpr Out value = Out::Int;
};
template <>
struct OutOf<Guid*> {
  static constexpr Out value = Out::Guid;
};
template <>
struct OutOf<const ModuleLookupTable*> {
  static constexpr Out value = Out::Table;
};
template <>
struct OutOf<uint32_t*> {
  static constexpr Out value = Out::Unsigned;
};
template <>
struct OutOf<TString<unsigned short>*> {
  static constexpr Out value = Out::Text16;
};

constexpr char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
constexpr bool IsLetter(char c) {
  const char u = Upper(c);
  return u == 'A' || u == 'B' || u == 'D' || u == 'I' || u == 'M' || u == 'T' || u == 'U' || u == 'W';
}
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool TakesArrays(char letter) { return letter == 'D' || letter == 'I' || letter == 'T' || letter == 'U'; }

constexpr Out OutputOf(char letter) {
  switch (letter) {
    case 'A':
      return Out::Text8;
    case 'B':
      return Out::Bool;
    case 'D':
      return Out::Double;
    case 'I':
      return Out::Int;
    case 'M':
      return Out::Guid;
    case 'U':
      return Out::Unsigned;
    case 'W':
      return Out::Text16;
    default:
      return Out::Other;
  }
}

// The pattern is well formed (required items before optional ones,
// counts only on the array letters, nothing after the items) and its items
// take exactly the outputs given, in order.
constexpr bool Matches(const char* pattern, const Out* outs, int outCount) {
  int used = 0;
  bool optional = false;
  for (const char* p = pattern; *p;) {
    int count = 0;
    while (IsDigit(*p)) count = count * 10 + (*p++ - '0');
    if (!IsLetter(*p)) return false;
    const bool lower = *p >= 'a';
    if (optional && !lower) return false;
    optional = lower;
    const char letter = Upper(*p++);
    if (count > 1 && !TakesArrays(letter)) return false;
    if (letter == 'T') {
      if (used + 2 > outCount || outs[used] != Out::Table || outs[used + 1] != Out::Int) return false;
      used += 2;
    } else {
      if (used + 1 > outCount || outs[used] != OutputOf(letter)) return false;
      used += 1;
    }
  }
  return used == outCount;
}

template <class... Outs>
constexpr bool MatchesOutputs(const char* pattern) {
  constexpr Out outs[] = {OutOf<Outs>::value..., Out::Other};
  return Matches(pattern, outs, static_cast<int>(sizeof...(Outs)));
}

// The walk over the params value; outputs as untyped pointers in item order.
int Unpack(const ScriptCallContext* context, const char* pattern, void* const* outputs);

}  // namespace script_args

// The pattern as a constant the checked form can read at compile time.
#define ZB_SCRIPT_ARGS(text) [] { return text; }

template <class Letters, class... Outs>
int UnpackScriptArguments(const ScriptCallContext* context, Letters letters, Outs... outputs) {
  static_assert(script_args::MatchesOutputs<Outs...>(letters()),
                "the outputs do not match the argument letters of the pattern");
  void* const untyped[] = {const_cast<void*>(static_cast<const void*>(outputs))..., nullptr};
  return script_args::Unpack(context, letters(), untyped);
}
