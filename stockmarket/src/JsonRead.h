#pragma once
// Reading replies and JSON values for the K-line, minute-line and reference
// data services (stock::json::WString and Double are in MarketReply.h).
#include <cstddef>
#include <cstdint>
#include <string>

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace stock {
namespace json {

// Parses a reply body into `root`; on a parse error writes `parse_text`
// ("%d" = Qt's error code), on a non-zero "errno" `error_text` ("%d" = errno),
// both through WriteProgramLogNoMask (a null text writes nothing), and
// answers false.  A missing "errno" counts as 0.
bool ParseReply(const char* data, std::size_t size, const wchar_t* parse_text, const wchar_t* error_text,
                QJsonObject* root);

// The decimal digits of a text read as one number ("2024-01-05" -> 20240105);
// 0 without digits or when the number does not fit 32 bits.
uint32_t DigitsNumber(const QString& text);

// Numbers truncated toward zero; 0 for negative, non-finite or too large values.
uint32_t ToUInt32(double value);
uint64_t ToUInt64(double value);
// A JSON number as unsigned 64-bit (as ToUInt64); other values 0.
inline uint64_t UInt64(const QJsonValue& value) { return ToUInt64(value.toDouble()); }

}  // namespace json
}  // namespace stock
