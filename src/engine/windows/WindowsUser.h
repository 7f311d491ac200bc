#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace selvarin::engine {

// The user this process runs as, from its token: whom private folders and the process object
// itself are made accessible to.
class WindowsUser final {
public:
    // Fails with a FileSystemError naming where, which says what the user was needed for.
    explicit WindowsUser(const std::string& where);

    [[nodiscard]] PSID sid() const noexcept;
    // The string form, "S-1-5-21-...".
    [[nodiscard]] std::wstring sidText() const;

private:
    std::vector<std::uint8_t> m_token; // a TOKEN_USER and the SID it points into
    std::string m_where;
};

} // namespace selvarin::engine
