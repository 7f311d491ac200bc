#pragma once

#include <string>

namespace selvarin::engine {

enum class SyncTarget { File, Folder };

// Makes what was written to path (the content of a file, or the entries of a folder) durable.
// Fails with a FileSystemError "Cannot open for syncing" when path cannot be opened, and with
// one that begins with failure when the system refuses the sync; both name path.
void syncToDisk(const std::string& path, SyncTarget target, const std::string& failure);

} // namespace selvarin::engine
