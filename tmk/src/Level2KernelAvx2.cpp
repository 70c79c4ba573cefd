// Compiled with -march=x86-64-v3; only called after avx2Available().
#define TMK_SCAN_BLOCKS scanBlocksAvx2
#define TMK_VECTOR_BYTES 32
#include "Level2Kernel.inc"
