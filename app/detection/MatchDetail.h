#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

namespace vizeru {

// One bar of a detail as a group row draws it: its label (English source text, translated in
// the context "vizeru::MatchDetailText") and the score in percent.
struct MatchBar
{
    const char* label = "";
    double percent = 0;
};

// How a group row shows a detail: a level from 1 (exact) to 4 (low), the bars, and a warning
// under the badge when the match deserves a second look.
struct MatchPresentation
{
    int level = 4;
    bool looseWording = false; // levels 3 and 4 read "Likely Match" / "Loose Match"
    QList<MatchBar> bars;
    const char* warning = nullptr; // English source text, context "vizeru::MatchDetailText"
    // A line of facts beside the bars: English source text with %1, %2, ... filled from the
    // arguments after translation (same context).
    const char* note = nullptr;
    QStringList noteArguments;
};

// The best direct match of one file with another member of its group, as its method measured
// it. Each similarity method has its own kind; the generic code (grouping, report, JSON, rows)
// reads it only through this interface.
class MatchDetail
{
public:
    virtual ~MatchDetail() = default;
    // The number by which a member's best pair is chosen.
    virtual double score() const = 0;
    virtual bool equals(const MatchDetail& other) const = 0;
    // The report's line for the file, indented as the report indents it.
    virtual QString reportLine() const = 0;
    // The file's entry under "details" in the command line's JSON.
    virtual nlohmann::ordered_json toJson() const = 0;
    virtual MatchPresentation presentation() const = 0;
    // How much later (seconds) the same moment comes in the other file than in this one, when
    // the method measured it against that file; nothing otherwise.
    virtual std::optional<double> offsetTo(const QString& /*otherPath*/) const { return std::nullopt; }
};

using MatchDetailPtr = std::shared_ptr<const MatchDetail>;
// Per file path.
using MatchDetails = QHash<QString, MatchDetailPtr>;

// The detail of a path as the method's own kind, or null.
template <typename Detail> const Detail* detailAs(const MatchDetails& details, const QString& path)
{
    const auto it = details.constFind(path);
    return it == details.constEnd() ? nullptr : dynamic_cast<const Detail*>(it->get());
}

bool sameDetails(const MatchDetails& a, const MatchDetails& b);

} // namespace vizeru
