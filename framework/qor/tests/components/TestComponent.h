// Interfaces and class IDs of the small component libraries the framework
// tests load: testcomp_a.so and testcomp_b.so serve one class each (b also a
// category), testcomp_refuse.so refuses to attach.
#pragma once

#include "framework/IQorObject.h"
#include "framework/foundation/TString.h"

class ITestObject : public IQorObject {
 public:
  virtual int AttachCount() = 0;  // how often the library's DLLAttach(1) ran
  virtual int Which() = 0;        // 1 for a, 2 for b

 protected:
  ~ITestObject() = default;
};

// {1B7D1E0A-5C2F-4B7E-9A11-0E5D2C3B4A01}
inline constexpr Guid IID_TestObject = {0x1B7D1E0A, 0x5C2F, 0x4B7E, {0x9A, 0x11, 0x0E, 0x5D, 0x2C, 0x3B, 0x4A, 0x01}};
// {1B7D1E0A-5C2F-4B7E-9A11-0E5D2C3B4AA1}
inline constexpr Guid CLSID_TestA = {0x1B7D1E0A, 0x5C2F, 0x4B7E, {0x9A, 0x11, 0x0E, 0x5D, 0x2C, 0x3B, 0x4A, 0xA1}};
// {1B7D1E0A-5C2F-4B7E-9A11-0E5D2C3B4AB2}
inline constexpr Guid CLSID_TestB = {0x1B7D1E0A, 0x5C2F, 0x4B7E, {0x9A, 0x11, 0x0E, 0x5D, 0x2C, 0x3B, 0x4A, 0xB2}};
// {1B7D1E0A-5C2F-4B7E-9A11-0E5D2C3B4AC3}: a category with b as its member
inline constexpr Guid CATID_TestCategory = {0x1B7D1E0A, 0x5C2F, 0x4B7E, {0x9A, 0x11, 0x0E, 0x5D, 0x2C, 0x3B, 0x4A, 0xC3}};
// {1B7D1E0A-5C2F-4B7E-9A11-0E5D2C3B4AD4}: served by testcomp_refuse.so
inline constexpr Guid CLSID_TestRefuse = {0x1B7D1E0A, 0x5C2F, 0x4B7E, {0x9A, 0x11, 0x0E, 0x5D, 0x2C, 0x3B, 0x4A, 0xD4}};

// Exports used by the cross-library string test (C linkage):
//   TestMakeString(TString<char>*)   a assigns a string made by its own allocator
//   TestGrowString(TString<char>*)   b appends until the block must grow, then frees it
//   TestAllocatorCalls()             a: how often its allocator ran
typedef void (*TestStringProc)(TString<char>* s);
typedef int (*TestCountProc)();
