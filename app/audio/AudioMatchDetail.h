#pragma once

#include "detection/MatchDetail.h"

namespace vizeru {

struct AudioMatchDetail final : MatchDetail
{
    AudioMatchDetail(double similarityPercent = 0, bool lowInformation = false)
        : similarityPercent(similarityPercent), lowInformation(lowInformation)
    {}

    double similarityPercent = 0; // 0–100
    bool lowInformation = false;  // either fingerprint constant

    double score() const override { return similarityPercent; }
    bool equals(const MatchDetail& other) const override;
    QString reportLine() const override;
    nlohmann::ordered_json toJson() const override;
    MatchPresentation presentation() const override;
};

} // namespace vizeru
