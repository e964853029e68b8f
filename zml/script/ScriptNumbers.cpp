#include "zml/script/ScriptNumbers.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/foundation/ScriptValueReaders.h"
#include "zml/script/IScriptData.h"
#include "zml/script/IScriptObject.h"
#include "zml/script/ScriptDataObject.h"

bool ScriptNumberInFull(const TString<unsigned short>& text, double* value) {
  const int n = text.Length();
  if (n == 0) return false;
  return ReadTextDouble(text, value) == n;
}

TString<unsigned short> FormatScriptNumber(double value) {
  TString<unsigned short> out;
  if (IsExactScriptInteger(value)) {
    // Exact integers: the digits written from the last, without the formatter.
    unsigned short digits[24];
    int at = 24;
    const bool negative = value < 0;
    uint64_t magnitude = static_cast<uint64_t>(negative ? -value : value);
    do {
      digits[--at] = static_cast<unsigned short>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude);
    if (negative) digits[--at] = '-';
    out.Assign(digits + at, 24 - at);
    return out;
  }
  return FormatScriptGeneral(value);
}

TString<unsigned short> FormatScriptGeneral(double value) {
  if (std::isnan(value)) return TString<unsigned short>(W(u"NaN"));
  if (std::isinf(value)) return TString<unsigned short>(W(value > 0 ? u"Infinity" : u"-Infinity"));
  // "%g": six significant digits; the exponent form when the decimal exponent
  // is below -4 or not below six, with a sign and three exponent digits.
  char text[40];
  std::snprintf(text, sizeof text, "%.6g", value);
  std::string g(text);
  const size_t e = g.find('e');
  if (e != std::string::npos) {
    std::string digits = g.substr(e + 2);
    while (digits.size() < 3) digits.insert(0, "0");
    g = g.substr(0, e + 2) + digits;
  }
  TString<unsigned short> out;
  out.AssignA(g.c_str());
  return out;
}

namespace {

// The powers of ten that a double holds exactly.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kLastExactPower = 22;

// magnitude x 10^k in one rounding (|k| at most kLastExactPower).
double Scaled(double magnitude, int k) {
  return k >= 0 ? magnitude * kExactPowers[k] : magnitude / kExactPowers[-k];
}

double ReadBackWriting(double value) {
  double read = 0;
  ScriptNumberInFull(FormatScriptGeneral(value), &read);
  return read;
}

}  // namespace

// The six digits of "%g" are the magnitude scaled by 10^k into [1e5, 1e6)
// and rounded to an integer m; the text then reads back as m x 10^-k. With m
// and 10^|k| both exact doubles (|k| <= 22), one IEEE division or
// multiplication rounds that decimal to its nearest double, which is what
// the reading of the text gives. The scaling rounds once too, by at most
// 2^-33 at this size: a fraction that close to a half could round either way
// in the formatter and is left to the formatter and the reader themselves,
// as are magnitudes whose k leaves the exact powers. Near the ends of the
// range the scaled value may land one digit off, where both readings are the
// same power of ten.
double ScriptGeneralReading(double value) {
  const double magnitude = std::fabs(value);
  if (!(magnitude >= 1e-17 && magnitude < 1e27)) return std::isfinite(value) ? ReadBackWriting(value) : value;
  // frexp's exponent, read from the bits: the magnitude is normal here.
  uint64_t bits = 0;
  std::memcpy(&bits, &magnitude, sizeof bits);
  const int binary = static_cast<int>(bits >> 52) - 1022;
  // floor(log10(2^(binary - 1))), by the integer part rounded down.
  const double decimal = (binary - 1) * 0.30102999566398119521;
  int whole = static_cast<int>(decimal);
  if (whole > decimal) --whole;
  int k = 5 - whole;
  if (k < -kLastExactPower || k > kLastExactPower) return ReadBackWriting(value);
  double scaled = Scaled(magnitude, k);
  if (scaled >= 1e6 && k > -kLastExactPower) scaled = Scaled(magnitude, --k);
  if (scaled < 1e5 && k < kLastExactPower) scaled = Scaled(magnitude, ++k);
  if (!(scaled >= 1e5 && scaled < 1e6)) return ReadBackWriting(value);
  // Below 1e6 and positive, the conversion to an integer is the floor.
  const double below = static_cast<double>(static_cast<int32_t>(scaled));
  const double fraction = scaled - below;
  if (std::fabs(fraction - 0.5) < 1e-6) return ReadBackWriting(value);
  const double digits = fraction < 0.5 ? below : below + 1;
  const double read = k >= 0 ? digits / kExactPowers[k] : digits * kExactPowers[-k];
  return value < 0 ? -read : read;
}

bool ScriptTextTruth(const TString<unsigned short>& text) {
  if (text.IsEmpty()) return false;
  if (text.Equals(W(u"false")) || text.Equals(W(u"#NULL"))) return false;
  double v = 0;
  if (ScriptNumberInFull(text, &v) && v == 0) return false;
  return true;
}

bool ScriptTruth(IScriptObject* value) {
  if (ScriptDataObject* own = AsOwnData(value)) {
    double number = 0;
    if (own->KnownNumber(&number)) return number != 0;
    return own->IsArray() || ScriptTextTruth(own->Text());
  }
  IScriptData* data = AsScriptData(value);
  if (!data) return false;
  if (data->IsArray()) return true;
  TString<unsigned short> text;
  data->GetText(text);
  return ScriptTextTruth(text);
}

uint32_t ScriptHandleNumber(const TString<unsigned short>& text) {
  if (text.Length() < 2 || text[0] != '#') return 0;
  uint64_t v = 0;
  for (int i = 1; i < text.Length(); ++i) {
    const unsigned short c = text[i];
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                       : -1;
    if (digit < 0) break;
    v = v * 16 + static_cast<uint64_t>(digit);
    if (v > 0xFFFFFFFFu) return 0xFFFFFFFFu;  // past 32 bits the reading stays at its end
  }
  return static_cast<uint32_t>(v);
}
