#pragma once

#include <QString>

#include <array>
#include <string_view>

namespace selvarin::records {

// A folder for decrypted content that only this user can enter: made fresh under the temporary
// folder as "{temp}/{prefix}XXXXXX" (by mkdtemp, mode 0700; on Windows with an access list for
// the user alone), so never an existing folder, another user's or one reached through a link,
// and removed with everything in it when the object goes (links inside are removed, never
// followed) unless it was kept. Whatever is kept is the caller's to remove with remove(), at quit
// at the latest; a start removes what a crash left behind.
class PrivateTemporaryFolder final {
public:
    // Where earlier versions decrypted content for the viewer (it now goes straight to memory):
    // their leftovers are still removed and never taken by folder watching.
    static constexpr std::string_view viewingPrefix = "selvarin-view-";
    // Decrypted files handed to other applications.
    static constexpr std::string_view openingPrefix = "selvarin-open-";
    static constexpr std::array<std::string_view, 2> prefixes{viewingPrefix, openingPrefix};

    // Fails with a FileSystemError naming the temporary folder.
    explicit PrivateTemporaryFolder(std::string_view prefix);
    ~PrivateTemporaryFolder();
    PrivateTemporaryFolder(const PrivateTemporaryFolder&) = delete;
    PrivateTemporaryFolder& operator=(const PrivateTemporaryFolder&) = delete;

    [[nodiscard]] const QString& path() const noexcept { return m_path; }
    // The folder stays when this object goes.
    void keep() noexcept { m_kept = true; }

    // Removes folder and everything in it without following a link; false when some of it
    // stays. A folder that is not there is no failure.
    static bool remove(const QString& folder);

private:
    QString m_path;
    bool m_kept = false;
};

} // namespace selvarin::records
