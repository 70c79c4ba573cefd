/*
 * Turns MethodValue trees into tagged bytes and back, and builds calls and replies out of them.
 * writeValue and Reader::value recurse through lists and maps and must agree on tags, sizes and
 * order, so a change to one needs the matching change in the other. A decoding failure at any
 * level travels up as an empty optional, with no partial result. The decode functions also refuse
 * input with bytes left over after the expected values.
 */
#include "platform/MethodCodec.h"

#include <QtEndian>
#include <cstring>

namespace vizeru {

// The pointer refers to storage shared by copies of this value, and is nullptr when another type
// is held.
const MethodValue::List* MethodValue::asList() const
{
    auto* p = std::get_if<std::shared_ptr<List>>(&m_value);
    return p ? p->get() : nullptr;
}

const MethodValue::Map* MethodValue::asMap() const
{
    auto* p = std::get_if<std::shared_ptr<Map>>(&m_value);
    return p ? p->get() : nullptr;
}

// Scans in insertion order, so the first of several equal keys wins. Keys that are not text are
// skipped, and a value that is not a map finds nothing.
const MethodValue* MethodValue::find(const QString& key) const
{
    if (const Map* map = asMap())
        for (const auto& [k, v] : *map)
            if (const QString* text = k.asText(); text && *text == key)
                return &v;
    return nullptr;
}

bool MethodValue::operator==(const MethodValue& other) const
{
    // Types must match first: integer 1 and double 1.0 differ. This also makes the dereferences of
    // other below valid.
    if (m_value.index() != other.m_value.index())
        return false;
    // Lists and maps are compared by content; comparing the variants directly would compare the
    // shared pointers, so equal lists built separately would differ.
    if (const List* a = asList())
        return *a == *other.asList();
    if (const Map* a = asMap())
        return *a == *other.asMap();
    return m_value == other.m_value;
}

namespace {

// These numbers are part of the wire form, so changing one breaks reading of bytes written before.
// Numbers not listed are refused by Reader::value.
enum Tag : quint8
{
    tNull = 0,
    tTrue = 1,
    tFalse = 2,
    tInt = 4,
    tDouble = 6,
    tText = 7,
    tList = 12,
    tMap = 13
};

// Nesting deeper than this is not a message anyone sends; refusing it keeps decoding bounded.
constexpr int kMaxDepth = 64;

// Writes seven bits per byte, lowest first, with the high bit set while more follow. For 300 the
// first byte is 0x2C | 0x80 = 0xAC and the rest, 300 >> 7 = 2, gives 0x02. Zero takes one byte.
void writeSize(QByteArray& out, quint64 n)
{
    while (n >= 0x80) {
        out.append(char(quint8(n) | 0x80));
        n >>= 7;
    }
    out.append(char(n));
}

void writeValue(QByteArray& out, const MethodValue& v)
{
    if (v.isNull()) {
        out.append(char(tNull));
    } else if (const bool* b = v.asBool()) {
        out.append(char(*b ? tTrue : tFalse));
    } else if (const qint64* i = v.asInt()) {
        out.append(char(tInt));
        // Converted so that the bytes are the same whatever the byte order of the machine.
        const quint64 le = qToLittleEndian(quint64(*i));
        out.append(reinterpret_cast<const char*>(&le), 8);
    } else if (const double* d = v.asDouble()) {
        out.append(char(tDouble));
        quint64 bits;
        // Copies the bit pattern, so the double comes back exactly, with no rounding through text.
        std::memcpy(&bits, d, 8);
        const quint64 le = qToLittleEndian(bits);
        out.append(reinterpret_cast<const char*>(&le), 8);
    } else if (const QString* s = v.asText()) {
        out.append(char(tText));
        const QByteArray utf8 = s->toUtf8();
        // The size counts UTF-8 bytes, not characters: "é" is written with size 2.
        writeSize(out, quint64(utf8.size()));
        out.append(utf8);
    } else if (const MethodValue::List* list = v.asList()) {
        out.append(char(tList));
        writeSize(out, list->size());
        for (const MethodValue& e : *list)
            writeValue(out, e);
    } else if (const MethodValue::Map* map = v.asMap()) {
        out.append(char(tMap));
        writeSize(out, map->size());
        for (const auto& [k, e] : *map) {
            writeValue(out, k);
            writeValue(out, e);
        }
    }
}

// A cursor over the bytes that only moves forward. It keeps a reference, so the array must outlive
// it. After a failed read the position is not put back, so callers give up instead of trying
// another reading.
class Reader
{
public:
    explicit Reader(const QByteArray& bytes) : m_bytes(bytes) {}

    bool atEnd() const { return m_pos == m_bytes.size(); }

    std::optional<quint8> byte()
    {
        if (m_pos >= m_bytes.size())
            return std::nullopt;
        return quint8(m_bytes[m_pos++]);
    }

    std::optional<quint64> size()
    {
        quint64 n = 0;
        // Shifts 0 to 63 allow ten bytes at most; a size still continuing after that is refused.
        // The bytes 0xAC 0x02 give 44 + (2 << 7) = 300.
        for (int shift = 0; shift < 64; shift += 7) {
            auto b = byte();
            if (!b)
                return std::nullopt;
            n |= quint64(*b & 0x7f) << shift;
            // No size may exceed the bytes left. This keeps the text read below inside the array
            // and stops a tiny message from announcing a huge list.
            if (!(*b & 0x80))
                return n <= quint64(m_bytes.size() - m_pos) ? std::optional(n) : std::nullopt;
        }
        return std::nullopt;
    }

    std::optional<quint64> fixed64()
    {
        if (m_bytes.size() - m_pos < 8)
            return std::nullopt;
        quint64 le;
        std::memcpy(&le, m_bytes.constData() + m_pos, 8);
        m_pos += 8;
        return qFromLittleEndian(le);
    }

    std::optional<MethodValue> value(int depth = 0)
    {
        // The outermost value has depth 0, so a value inside 64 containers is still read and one
        // inside 65 is refused. The writer has no such limit, so it can produce bytes that are
        // refused here.
        if (depth > kMaxDepth)
            return std::nullopt;
        auto tag = byte();
        if (!tag)
            return std::nullopt;
        switch (*tag) {
        case tNull:
            return MethodValue();
        case tTrue:
            return MethodValue(true);
        case tFalse:
            return MethodValue(false);
        case tInt: {
            auto n = fixed64();
            return n ? std::optional(MethodValue(qint64(*n))) : std::nullopt;
        }
        case tDouble: {
            auto n = fixed64();
            if (!n)
                return std::nullopt;
            double d;
            std::memcpy(&d, &*n, 8);
            return MethodValue(d);
        }
        case tText: {
            auto n = size();
            if (!n)
                return std::nullopt;
            // size() has already checked that these bytes exist.
            const QString text = QString::fromUtf8(m_bytes.constData() + m_pos, qsizetype(*n));
            m_pos += qsizetype(*n);
            return MethodValue(text);
        }
        case tList: {
            auto n = size(); // each element takes at least one byte, so n is bounded by the input
            if (!n)
                return std::nullopt;
            MethodValue::List list;
            for (quint64 i = 0; i < *n; ++i) {
                auto e = value(depth + 1);
                if (!e)
                    return std::nullopt;
                list.push_back(std::move(*e));
            }
            return MethodValue(std::move(list));
        }
        case tMap: {
            auto n = size();
            if (!n)
                return std::nullopt;
            MethodValue::Map map;
            for (quint64 i = 0; i < *n; ++i) {
                auto k = value(depth + 1);
                // A failed key leaves e empty too, so the one check below covers both halves of
                // the pair.
                auto e = k ? value(depth + 1) : std::nullopt;
                if (!e)
                    return std::nullopt;
                // Equal keys are all kept, in the order they came.
                map.emplace_back(std::move(*k), std::move(*e));
            }
            return MethodValue(std::move(map));
        }
        default:
            return std::nullopt;
        }
    }

private:
    const QByteArray& m_bytes;
    qsizetype m_pos = 0;
};

} // namespace

namespace MethodCodec {

QByteArray encodeValue(const MethodValue& value)
{
    QByteArray out;
    writeValue(out, value);
    return out;
}

std::optional<MethodValue> decodeValue(const QByteArray& bytes)
{
    Reader r(bytes);
    auto v = r.value();
    return v && r.atEnd() ? v : std::nullopt;
}

// The name and the arguments follow each other with no count or separator; decodeCall depends on
// that order.
QByteArray encodeCall(const MethodCall& call)
{
    QByteArray out;
    writeValue(out, call.method);
    writeValue(out, call.arguments);
    return out;
}

std::optional<MethodCall> decodeCall(const QByteArray& bytes)
{
    Reader r(bytes);
    auto name = r.value();
    auto args = name ? r.value() : std::nullopt;
    // args can only be present when name is, so testing args first makes the access to name valid.
    if (!args || !r.atEnd() || !name->asText())
        return std::nullopt;
    return MethodCall{*name->asText(), std::move(*args)};
}

// A success always has at least two bytes, even with a null value (0, then the null tag 0), so it
// cannot be confused with the empty not-implemented reply.
QByteArray encodeReply(const MethodReply& reply)
{
    QByteArray out;
    if (auto* s = std::get_if<MethodSuccess>(&reply)) {
        out.append(char(0));
        writeValue(out, s->value);
    } else if (auto* e = std::get_if<MethodError>(&reply)) {
        out.append(char(1));
        writeValue(out, e->code);
        // A null string goes out as a null value and decodeReply makes it a null string again,
        // while an empty but non-null message stays text.
        writeValue(out, e->message.isNull() ? MethodValue() : MethodValue(e->message));
        writeValue(out, e->details);
    }
    return out; // not implemented: empty
}

std::optional<MethodReply> decodeReply(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return MethodNotImplemented{};
    Reader r(bytes);
    auto kind = r.byte();
    if (kind == 0) {
        auto v = r.value();
        if (v && r.atEnd())
            return MethodSuccess{std::move(*v)};
    } else if (kind == 1) {
        auto code = r.value();
        auto message = code ? r.value() : std::nullopt;
        auto details = message ? r.value() : std::nullopt;
        // Each part is read only if the one before it was, so details being present vouches for
        // code and message. The code must be text; a message of another type becomes a null
        // string.
        if (details && r.atEnd() && code->asText()) {
            const QString* text = message->asText();
            return MethodError{*code->asText(), text ? *text : QString(), std::move(*details)};
        }
    }
    return std::nullopt;
}

} // namespace MethodCodec
} // namespace vizeru
