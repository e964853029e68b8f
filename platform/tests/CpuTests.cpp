// The processor test against the compiler's own reading of the processor.
#include <gtest/gtest.h>

#include "platform/Cpu.h"

TEST(Cpu, Avx2AgreesWithTheCompilersReading) {
  __builtin_cpu_init();
  const bool compiler = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  EXPECT_EQ(compiler, platform::CpuHasAvx2());
  EXPECT_EQ(platform::CpuHasAvx2(), platform::CpuHasAvx2()) << "read once, the same every time";
}
