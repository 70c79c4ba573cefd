#pragma once

#include "detection/MatchDetail.h"

namespace vizeru {

struct VisualMatchDetail final : MatchDetail
{
    VisualMatchDetail(double c1 = 0, double c2 = 0) : c1(c1), c2(c2) {}

    double c1 = 0; // shown as "Visual"
    double c2 = 0; // shown as "Temporal"; chooses the best pair

    double score() const override { return c2; }
    bool equals(const MatchDetail& other) const override;
    QString reportLine() const override;
    nlohmann::ordered_json toJson() const override;
    MatchPresentation presentation() const override;
};

} // namespace vizeru
