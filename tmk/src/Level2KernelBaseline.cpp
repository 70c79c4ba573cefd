// Builds the kernel for 16-byte vectors and answers whether the AVX2 one may run; without that
// build, its name forwards to this kernel.
#define TMK_SCAN_BLOCKS scanBlocksBaseline
#define TMK_VECTOR_BYTES 16
#include "Level2Kernel.inc"

namespace tmk::detail {

#ifndef TMK_HAVE_AVX2_KERNEL
BlockScan scanBlocksAvx2(const PeriodTables& t, const Dots& d)
{
    return scanBlocksBaseline(t, d);
}
bool avx2Available()
{
    return false;
}
#else
bool avx2Available()
{
    static const bool available = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return available;
}
#endif

} // namespace tmk::detail
