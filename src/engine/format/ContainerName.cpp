/*
 * Decides whether a path ends in the container suffix, folding only ASCII letter case, and strips
 * exactly that many trailing characters.
 */
#include "engine/format/ContainerName.h"

#include <algorithm>

namespace selvarin::engine {

namespace {

// Only A to Z are folded and other bytes pass unchanged, so the match never depends on the locale.
char asciiLower(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool hasContainerSuffix(std::string_view path) noexcept {
    if (path.size() < containerSuffix.size()) {
        return false;
    }
    const std::string_view ending = path.substr(path.size() - containerSuffix.size());
    return std::equal(ending.begin(), ending.end(), containerSuffix.begin(),
                      [](char a, char b) { return asciiLower(a) == b; });
}

std::optional<std::string> withoutContainerSuffix(std::string_view path) {
    if (!hasContainerSuffix(path)) {
        return std::nullopt;
    }
    return std::string(path.substr(0, path.size() - containerSuffix.size()));
}

} // namespace selvarin::engine
