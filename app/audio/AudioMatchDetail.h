/*
 * Carries the percentages of one audio match and plugs them into the common MatchDetail interface.
 */
#pragma once

#include "detection/MatchDetail.h"

#include <optional>

namespace vizeru {

struct AudioMatchDetail final : MatchDetail
{
    // Expects percentages, not shares of 1: runAudioMatch multiplies by 100 before it builds one.
    AudioMatchDetail(double similarityPercent = 0, bool lowInformation = false,
                     std::optional<double> coveragePercent = std::nullopt)
        : similarityPercent(similarityPercent), lowInformation(lowInformation),
          coveragePercent(coveragePercent)
    {}

    double similarityPercent = 0; // 0–100
    bool lowInformation = false;  // either fingerprint constant
    // The share of the longer fingerprint the compared stretch covers, 0–100.
    std::optional<double> coveragePercent;

    // Coverage and the low-information mark do not lower the score.
    double score() const override { return similarityPercent; }
    bool equals(const MatchDetail& other) const override;
    QString reportLine() const override;
    nlohmann::ordered_json toJson() const override;
    MatchPresentation presentation() const override;
};

} // namespace vizeru
