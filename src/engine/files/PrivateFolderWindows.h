#pragma once

#include <string>
#include <string_view>

namespace selvarin::engine {

// A folder for decrypted content that only this user can enter, on Windows: made new in a parent
// folder (the user's temporary folder unless told otherwise) as "{parent}\{prefix}{random}", with
// a protected access list (nothing inherited from the parent) that grants the user of the
// process's token full control and nobody else anything; what is made inside inherits that list.
// Creation fails rather than take a name that is there, so the folder is never an existing one,
// another user's or a link. Paths are UTF-8.
class PrivateFolder final {
public:
    PrivateFolder() = delete;

    // The user's temporary folder (GetTempPathW), ending with a separator.
    [[nodiscard]] static std::string temporaryFolder();

    // The new folder's path. Fails with a FileSystemError naming the parent folder.
    [[nodiscard]] static std::string create(std::string_view prefix,
                                            const std::string& parent = temporaryFolder());

    // Removes folder and everything in it; a link or junction inside is removed as a link, never
    // entered. False when some of it stays; a folder that is not there is no failure.
    static bool remove(const std::string& folder);
};

} // namespace selvarin::engine
