#pragma once

#include "engine/files/FileIdentity.h"

#include <optional>
#include <string>

namespace selvarin::services {

// A second name for a file whose container name is already taken, so that its own container goes
// beside the existing one instead of replacing it: "name (2).txt" (then 3, 4, ...) for
// "name.txt", chosen so that neither the name nor its container exists, and made as a hard link
// (the same file, no copy of its content). The link goes when the alias goes out of scope.
class ContainerAlias final {
public:
    // Throws a FileSystemError when no free name can be linked (a file system without hard links).
    explicit ContainerAlias(const std::string& path);
    ~ContainerAlias();
    ContainerAlias(const ContainerAlias&) = delete;
    ContainerAlias& operator=(const ContainerAlias&) = delete;

    [[nodiscard]] const std::string& path() const noexcept { return m_path; }

    // The k-th free-name candidate for path: "dir/name (k).ext".
    [[nodiscard]] static std::string candidate(const std::string& path, int k);

private:
    std::string m_path;
    std::optional<engine::FileIdentity> m_identity; // of the link as it was made
};

} // namespace selvarin::services
