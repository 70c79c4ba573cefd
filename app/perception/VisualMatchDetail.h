#pragma once

#include "detection/MatchDetail.h"

#include <optional>

namespace vizeru {

// The stretch over which a file's per-second frame hashes agree with those of its match, in
// this file's time, and how much later the same pictures come in the other file.
struct FrameAgreement
{
    double fromSec = 0;
    double toSec = 0;
    double offsetSec = 0;  // the other file's time minus this file's, at the stretch's start
    bool mirrored = false; // the other file shows the pictures mirrored

    bool operator==(const FrameAgreement&) const = default;
};

struct VisualMatchDetail final : MatchDetail
{
    VisualMatchDetail(double c1 = 0, double c2 = 0, std::optional<FrameAgreement> agreement = std::nullopt)
        : c1(c1), c2(c2), agreement(agreement)
    {}

    double c1 = 0;                           // shown as "Visual"
    double c2 = 0;                           // shown as "Temporal"; chooses the best pair
    std::optional<FrameAgreement> agreement; // none when the frames were not compared
    QString partnerPath;                     // the file of that best match

    double score() const override { return c2; }
    bool equals(const MatchDetail& other) const override;
    QString reportLine() const override;
    nlohmann::ordered_json toJson() const override;
    MatchPresentation presentation() const override;
    std::optional<double> offsetTo(const QString& otherPath) const override
    {
        if (agreement && !partnerPath.isEmpty() && otherPath == partnerPath)
            return agreement->offsetSec;
        return std::nullopt;
    }
};

// "0:02", "1:02:03": whole seconds, rounded down.
QString clockText(double seconds);
// "+1.8", "-0.4", "+0.0": one decimal with its sign.
QString offsetText(double seconds);

} // namespace vizeru
