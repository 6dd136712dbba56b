#include "platform/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
// The C library's header is written in C (its _Bool is a GCC extension in C++), so clang
// builds probe the processor themselves.
#if __has_include(<sys/platform/x86.h>) && !defined(__clang__)
#include <sys/platform/x86.h>
#define TSYE_ASK_C_LIBRARY 1
#else
#define TSYE_ASK_PROCESSOR 1
#endif
#endif

namespace cpu_features {

// "Active" is what the program may use: the processor has it and the system saves its state.
#if TSYE_ASK_C_LIBRARY
bool HasSsse3() { return CPU_FEATURE_ACTIVE(SSSE3); }
bool HasAvx2() { return CPU_FEATURE_ACTIVE(AVX2); }
bool HasAvx512Vbmi() {
  return CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW) &&
         CPU_FEATURE_ACTIVE(AVX512_VBMI);
}
#elif TSYE_ASK_PROCESSOR
bool HasSsse3() { return __builtin_cpu_supports("ssse3"); }
bool HasAvx2() { return __builtin_cpu_supports("avx2"); }
bool HasAvx512Vbmi() {
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vbmi");
}
#else
bool HasSsse3() { return false; }
bool HasAvx2() { return false; }
bool HasAvx512Vbmi() { return false; }
#endif

}  // namespace cpu_features
