// How many passwords per second one core can try against a copied container, from its header
// alone, for each format version: what an attacker with the file gets, and what version 2 costs
// them. Run as root (or with SELVARIN_ALLOW_DEBUGGING) only if a profiler is to be attached.
//
//   build/bin/guessing_cost [SECONDS_PER_VERSION]     (default 3)
#include "engine/format/ContainerFormat.h"
#include "engine/format/MemoryContainer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace selvarin::engine;

namespace {

double guessesPerSecond(std::uint8_t version, double seconds) {
    const std::vector<std::uint8_t> container =
        MemoryContainer::seal({}, "the right password", version);
    const detail::FileHeader header =
        detail::parseHeader(std::span(container).first<format::headerLength>());
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    std::uint64_t guesses = 0;
    std::uint64_t found = 0;
    std::string guess;
    while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
        // A batch between clock reads keeps the clock out of the cheap version's figure.
        for (int i = 0; i < 64; ++i) {
            guess = "guess " + std::to_string(guesses++);
            found += detail::passwordMatches(header, guess) ? 1 : 0;
        }
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    if (found != 0) {
        std::fprintf(stderr, "a wrong guess was accepted\n");
        std::exit(1);
    }
    return static_cast<double>(guesses) / elapsed;
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    const double one = guessesPerSecond(1, seconds);
    const double two = guessesPerSecond(2, seconds);
    std::printf("version 1: %.0f guesses per second on one core (one HMAC each)\n", one);
    std::printf("version 2: %.1f guesses per second on one core (one PBKDF2 derivation each)\n",
                two);
    std::printf("a guess costs %.0f times more in version 2\n", one / two);
    return 0;
}
