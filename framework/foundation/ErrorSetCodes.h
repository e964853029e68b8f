// ErrorSetCodes: the codes of one error set a library registers with the
// framework's error registry (IErrorStrings.h), from the set's texts in
// position order (the library's X-macro list makes both its position enum and
// the texts).
//
//   ErrorSetCodes g_streamErrors{"Stream", kTexts, kStreamErrorCount, kUnregisteredStreamBase};
//   g_streamErrors.Register();            // on first use: the registry, counted
//   return g_streamErrors.Code(kStreamAborted);
//
// Until a registration succeeds, Code answers codes from the set's private
// block far below every block the registry hands out (blocks of 256 from -257
// down), so they stay negative and distinct from every registered code.
//
// Threading: any thread; the base is written once by the first registration
// that succeeds (a second registration of the name keeps the first codes).
#pragma once

#include <atomic>

#include "framework/IErrorStrings.h"

// Registers a set from its texts with the given registry: the code of
// position 0, or 0 when nothing was registered; position i's code is that - i.
int RegisterErrorTexts(IErrorStrings* errors, const char* name, const char* const* texts, int count);

class ErrorSetCodes {
 public:
  constexpr ErrorSetCodes(const char* name, const char* const* texts, int count, int unregisteredBase)
      : m_name(name), m_texts(texts), m_count(count), m_unregisteredBase(unregisteredBase) {}

  // Registers the set with the framework's registry; the registry, counted,
  // or null when the framework offers none.
  IErrorStrings* Register();
  // Registers the set with a registry the caller holds.
  void RegisterWith(IErrorStrings* errors);
  int Code(int position) const;
  // The text of a position ("" outside the set).
  const char* Text(int position) const;
  int Count() const { return m_count; }

 private:
  const char* m_name;
  const char* const* m_texts;
  int m_count;
  int m_unregisteredBase;
  std::atomic<int> m_base{0};  // the code of position 0 once registered
};
