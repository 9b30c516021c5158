#pragma once
// The answers the overwrite question takes at a terminal: unzip's, on every
// system.

#include <optional>
#include <string_view>

namespace meshferry {

enum class TOverwriteAnswer { Yes, No, All, None };

// What the question offers, after its text.
inline constexpr const char* kOverwriteChoices = "[y]es, [n]o, [A]ll, [N]one";

// "y" or "yes" (any case), "n" or "no" (any case but "N"), "A" or "all"
// (any case), "N" or "none" (any case); spaces around do not count.
// Anything else, an empty line too, is no answer: the question is asked
// again.
std::optional<TOverwriteAnswer> OverwriteAnswerOf(std::string_view Typed);

}  // namespace meshferry
