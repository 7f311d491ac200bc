#pragma once

#include <chrono>

namespace selvarin::services {

// Removes the private folders of viewed or opened plaintext that an earlier process could not
// remove because it ended first (a crash, a kill, a power cut). Only folders of this user that
// were left untouched for longer than `age` go, so the folders of another running instance stay.
// Returns how many were removed.
int removeLeftoverPlaintext(std::chrono::seconds age = std::chrono::hours(1));

} // namespace selvarin::services
