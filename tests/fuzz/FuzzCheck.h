#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace selvarin::fuzz {

// The passphrase of the seed containers (see make-seeds); inputs derived from them reach past the
// password check into key derivation, the cipher and the record parser.
inline constexpr std::string_view passphrase = "fuzzing passphrase";

// A broken property is a finding like a crash: abort, so libFuzzer keeps the input.
inline void require(bool holds, const char* property) {
    if (!holds) {
        std::fprintf(stderr, "property violated: %s\n", property);
        std::abort();
    }
}

} // namespace selvarin::fuzz
