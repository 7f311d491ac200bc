#pragma once

#include <string>

namespace selvarin::platform {

// Whether some handle to the file (UTF-8 path) may still write to it, asked through the share
// mode: the file is opened for reading while sharing reading only, which the system refuses with a
// sharing violation while any other handle has it open for writing (or shares no reading). The
// probe holds the file for an instant, so a writer opening it in that instant is refused once.
// Unknown (false) where the system cannot tell: a missing file, a folder, a link or junction (never
// followed), a file this user may not read.
[[nodiscard]] bool isOpenForWritingByShareMode(const std::string& path);

} // namespace selvarin::platform
