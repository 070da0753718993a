// Text helpers of the posting module. Texts are code page 936 bytes throughout.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace poster {

// Every occurrence of `from` replaced by `to`, scanning left to right (no rescans).
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);
// The same with ASCII letters of `from` matched in any case; a match never starts on the
// second byte of a double-byte character.
std::string ReplaceAllNoCase(std::string_view text, std::string_view from, std::string_view to);
std::string Trim(std::string_view text);  // spaces and characters 1 to 31 at both ends
std::string UpperAscii(std::string_view text);
// A whole decimal integer (optional sign, nothing else); false when it is no 32-bit integer.
bool ParseInt(std::string_view text, int* value);
int ParseIntOr(std::string_view text, int fallback);
// "True"/"False" in any case, or a number where anything but 0 is true.
bool ParseBool(std::string_view text, bool fallback);

// The delimited-text rule of the module's lists: items end at `delimiter` or at a space or
// control character (those are dropped, and skipped at the start); an item that begins with a
// double quote runs to the closing quote (two quotes stand for one), and what follows the quote
// up to the next delimiter is a further item; a delimiter at the very end adds an empty item.
// A NUL byte ends the text.
std::vector<std::string> SplitDelimited(std::string_view text, char delimiter);

// Every byte but A-Z a-z 0-9 - _ . ~ as %XX: a value that can never reshape the query or form
// it is put into.
std::string PercentEncode(std::string_view value);

// Removes the first CR or LF character (only the first).
std::string RemoveFirstLineBreak(std::string_view text);

}  // namespace poster
