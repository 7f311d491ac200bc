#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace selvarin::platform {

// What the platform layer's file keys and tree walks need to know of a name on Windows, plain
// C++ over Win32 with UTF-8 paths. The key is the volume's serial number and the file index,
// which stay with the file through renames and writes in place; the creation time tells a new
// file from an old one whose index was given out again.
struct FileStatusWindows {
    enum class Kind { Folder, File, Other };

    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    std::int64_t createdNs = 0; // since 1970
    Kind kind = Kind::Other;
    // The name is a symbolic link or a junction (other reparse points, such as files a cloud
    // service keeps elsewhere, stand for themselves).
    bool isLink = false;
};

// Of a path; follow decides whether a link stands for itself or for its target. nullopt when
// nothing is there; a link that leads nowhere is an Other with isLink set, keyed as itself.
[[nodiscard]] std::optional<FileStatusWindows> fileStatusWindows(const std::string& path,
                                                                 bool follow);

// The names in a folder (UTF-8, without "." and ".."), in no particular order. With refuseLink
// a folder that is a link or junction is refused instead of listed: it was swapped for one since
// it was looked at.
[[nodiscard]] bool listFolderWindows(const std::string& path, bool refuseLink,
                                     std::vector<std::string>& names, std::error_code& failure);

} // namespace selvarin::platform
