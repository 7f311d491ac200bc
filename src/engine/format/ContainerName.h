#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace selvarin::engine {

// The one rule for the container suffix, for every part of the program: a name ends in
// ".encrypted" when its last ten characters are those letters in any ASCII letter case
// ("a.txt.Encrypted" is a container name too, as it is on a file system that ignores case), and
// taking the suffix off removes exactly those ten characters, whatever their case.
inline constexpr std::string_view containerSuffix = ".encrypted";

[[nodiscard]] bool hasContainerSuffix(std::string_view path) noexcept;
// The name without its container suffix; nullopt when it has none.
[[nodiscard]] std::optional<std::string> withoutContainerSuffix(std::string_view path);

} // namespace selvarin::engine
