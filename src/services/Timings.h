#pragma once

#include <chrono>

namespace selvarin::services {

// The waits and lifetimes the program's behaviour rests on, kept together: the composition root
// takes these defaults, tests hand down shorter ones so that none of them sleeps to see one pass.
struct Timings {
    // A new file in a watched folder is taken once it has stayed the same this long; every change
    // seen meanwhile doubles the wait, up to longestSettleDelay, so that a writer pausing between
    // bursts is less likely to have its file taken halfway.
    std::chrono::milliseconds settleDelay{1'000};
    std::chrono::milliseconds longestSettleDelay{8'000};
    // How often the files waiting for their settle delay are looked at.
    std::chrono::milliseconds settleSweep{100};
    // A decrypted copy opened with the desktop's application is removed this long after.
    std::chrono::milliseconds openedFileLifetime{30'000};
    // Three wrong keys block decryption this long after the last of them.
    std::chrono::milliseconds lockoutBlock{300'000};
    // The key dialog that has taken its last allowed key closes itself this long after.
    std::chrono::milliseconds lockedDialogClose{3'000};
    // How long the desktop's opener is given to hand a file over before it counts as opened.
    std::chrono::milliseconds openerHandOver{10'000};
};

} // namespace selvarin::services
