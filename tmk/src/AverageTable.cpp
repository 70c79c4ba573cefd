#include "AverageTable.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <sys/mman.h>

namespace tmk {

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

std::size_t roundUp(std::size_t n, std::size_t to)
{
    return (n + to - 1) / to * to;
}

} // namespace

// One anonymous mapping for all the arrays: tens of thousands of rows are tens of megabytes
// written once, and fresh memory costs a page fault per 4 KiB page (the larger part of the
// query's time before). Huge pages, where the kernel grants them, make that a handful.
AverageTable::AverageTable(std::size_t rows, bool withUnitFloats) : rows_(rows)
{
    const std::size_t matrixBytes = roundUp(rows * kFeatureDim * sizeof(float), kHugePage);
    const std::size_t lengthBytes = roundUp(rows * sizeof(double), kHugePage);
    const std::size_t usedBytes = matrixBytes * (withUnitFloats ? 2 : 1) + lengthBytes;
    mappedBytes_ = usedBytes + kHugePage; // room to start on a huge-page boundary
    mapping_ = ::mmap(nullptr, mappedBytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping_ == MAP_FAILED) {
        mapping_ = nullptr;
        throw std::bad_alloc();
    }
    auto* base = static_cast<char*>(mapping_);
    base += (kHugePage - reinterpret_cast<std::uintptr_t>(base) % kHugePage) % kHugePage;
#ifdef MADV_HUGEPAGE
    // Advice only: without it the table still works. Small tables stay on small pages.
    if (rows * kFeatureDim * sizeof(float) >= kHugePage)
        ::madvise(base, usedBytes, MADV_HUGEPAGE);
#endif
    averages_ = reinterpret_cast<float*>(base);
    inverseLengths_ = reinterpret_cast<double*>(base + matrixBytes);
    if (withUnitFloats)
        unitFloats_ = reinterpret_cast<float*>(base + matrixBytes + lengthBytes);
}

AverageTable::~AverageTable()
{
    if (mapping_)
        ::munmap(mapping_, mappedBytes_);
}

void AverageTable::set(std::size_t row, const float* average)
{
    float* out = averages_ + row * kFeatureDim;
    std::copy(average, average + kFeatureDim, out);
    const double inv = tmk::inverseLength(average);
    inverseLengths_[row] = inv;
    if (unitFloats_) {
        float* unit = unitFloats_ + row * kFeatureDim;
        for (int k = 0; k < kFeatureDim; ++k)
            unit[k] = inv == 0.0 ? 0.0f : float(double(average[k]) * inv);
    }
}

} // namespace tmk
