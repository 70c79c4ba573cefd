/*
 * Carries the one number of a semantic match, kept as a fraction; details are equal only when both
 * the dynamic type and the exact number agree.
 */
#pragma once

#include "detection/MatchDetail.h"

namespace vizeru {

struct SemanticMatchDetail final : MatchDetail
{
    SemanticMatchDetail(double similarity = 0) : similarity(similarity) {}

    double similarity = 0; // cosine similarity, 0–1

    double score() const override { return similarity; }
    bool equals(const MatchDetail& other) const override;
    QString reportLine() const override;
    nlohmann::ordered_json toJson() const override;
    MatchPresentation presentation() const override;
};

} // namespace vizeru
