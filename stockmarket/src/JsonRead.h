#pragma once
// Dates read from the K-line, minute-line and reference data replies.
#include <cstdint>

#include <QString>

namespace stock {
namespace json {

// The decimal digits of a text read as one number ("2024-01-05" -> 20240105);
// 0 without digits or when the number does not fit 32 bits.
uint32_t DigitsNumber(const QString& text);

}  // namespace json
}  // namespace stock
