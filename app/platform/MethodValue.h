#pragma once

#include <QString>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

namespace vizeru {

// The value a method call carries: null, bool, 64-bit int, double, text, list or map (keys
// are values too, so a map with a non-text key can be told apart).
class MethodValue
{
public:
    using List = std::vector<MethodValue>;
    using Map = std::vector<std::pair<MethodValue, MethodValue>>; // insertion order kept

    MethodValue() = default;
    MethodValue(std::nullptr_t) {}
    MethodValue(bool v) : m_value(v) {}
    MethodValue(int v) : m_value(qint64(v)) {}
    MethodValue(qint64 v) : m_value(v) {}
    MethodValue(double v) : m_value(v) {}
    MethodValue(const char* v) : m_value(QString::fromUtf8(v)) {}
    MethodValue(const QString& v) : m_value(v) {}
    MethodValue(List v) : m_value(std::make_shared<List>(std::move(v))) {}
    MethodValue(Map v) : m_value(std::make_shared<Map>(std::move(v))) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(m_value); }
    const bool* asBool() const { return std::get_if<bool>(&m_value); }
    const qint64* asInt() const { return std::get_if<qint64>(&m_value); }
    const double* asDouble() const { return std::get_if<double>(&m_value); }
    const QString* asText() const { return std::get_if<QString>(&m_value); }
    const List* asList() const;
    const Map* asMap() const;

    // The value under a text key of a map, or nullptr.
    const MethodValue* find(const QString& key) const;

    bool operator==(const MethodValue& other) const;

private:
    std::variant<std::monostate, bool, qint64, double, QString, std::shared_ptr<List>, std::shared_ptr<Map>>
        m_value;
};

} // namespace vizeru
