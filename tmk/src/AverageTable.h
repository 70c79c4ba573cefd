#pragma once

#include "Level1.h"

#include <cstddef>

namespace tmk {

// Level-1 input of a query, one row per hash file: the average as the file holds it (floats,
// contiguous rows) and the inverse of its length, from which the exact unit vector follows; on
// request also that unit vector in float, contiguous, for a BLAS product. Each reader writes its
// rows in place, so a file's prefix is decoded once and copied nowhere else.
class AverageTable
{
public:
    AverageTable(std::size_t rows, bool withUnitFloats);
    ~AverageTable();
    AverageTable(const AverageTable&) = delete;
    AverageTable& operator=(const AverageTable&) = delete;

    std::size_t rows() const { return rows_; }
    // Rows are written by one thread each; nothing reads them until every writer is done.
    void set(std::size_t row, const float* average);

    const float* average(std::size_t row) const { return averages_ + row * kFeatureDim; }
    double inverseLength(std::size_t row) const { return inverseLengths_[row]; }
    // The unit vector of the row in double, kFeatureDim values, exactly as unitAverage makes it.
    void unit(std::size_t row, double* out) const { scaleToUnit(average(row), inverseLengths_[row], out); }
    // Row r starts at unitFloats() + r * kFeatureDim; nullptr unless asked for.
    const float* unitFloats() const { return unitFloats_; }

private:
    std::size_t rows_;
    std::size_t mappedBytes_ = 0;
    void* mapping_ = nullptr;
    float* averages_ = nullptr;
    float* unitFloats_ = nullptr;
    double* inverseLengths_ = nullptr;
};

} // namespace tmk
