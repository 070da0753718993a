// Pinyin initials of the second-level GB2312 characters (rows 0xD8..0xF7), generated data.
#pragma once

namespace corekit {

inline constexpr int kGb2312Level2Count = 3008;

// One upper-case letter per character in code order; "[" where a character has no initial.
extern const char kGb2312Level2Initials[kGb2312Level2Count + 1];

}  // namespace corekit
