#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qinghe {

// Numbers as the marketplace writes counts: "1.2万+", "3亿", "１２３", "100+".

// The text with full-width ASCII forms (U+FF01-U+FF5E) turned into ASCII, so "１２３" reads as
// "123" and "１．５万" as "1.5万".
std::string AsciiForms(std::string_view text);

// The number an ASCII-form text begins with (sign, digits, point, exponent); a following 万
// multiplies it by 10^4, 亿 by 10^8; a trailing "+" and any later text are ignored. nullopt when
// the text does not begin with a number.
std::optional<double> ReadLeadingNumber(std::string_view ascii);

// The count a text shows: trimmed, full-width forms read as ASCII, then ReadLeadingNumber.
std::optional<double> CountOfText(std::string_view text);

// A number as the lists write counts: a whole number without a fraction ("12000", "-50"),
// anything else to two places ("1.25").
std::string NumberText(double value);

}  // namespace qinghe
