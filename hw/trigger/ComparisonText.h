// The value texts of the comparison items (frame number, hub address and port, device
// address, endpoint number, data size), such as "Match if Less than 64" or "Don't Care".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct Comparison {
    std::int32_t comparisonOperator; // a ComparisonChoices value; 0 means the item is unused
    std::int32_t number;
};

// Reads a comparison text for an item whose numbers run from 0 to count - 1. Operator texts
// are matched case-sensitively; a text that names no operator gives operator 0, number 0.
Comparison ParseComparison(std::wstring_view text, std::int32_t count);

// "Don't Care" for operator 0, otherwise "Match if <operator> <number>" with the number
// capped at count - 1.
std::wstring FormatComparison(std::int32_t count, std::int32_t number, std::int32_t op);
