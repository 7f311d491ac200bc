#pragma once

#include <windows.h>

namespace selvarin::engine {

// Closes a Win32 file handle on every path out of a scope.
class WindowsHandle final {
public:
    explicit WindowsHandle(HANDLE handle) noexcept
        : m_handle(handle) {}
    ~WindowsHandle() { reset(INVALID_HANDLE_VALUE); }
    WindowsHandle(const WindowsHandle&) = delete;
    WindowsHandle& operator=(const WindowsHandle&) = delete;

    [[nodiscard]] bool valid() const noexcept {
        return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr;
    }
    [[nodiscard]] HANDLE get() const noexcept { return m_handle; }
    // Closes the handle held and holds another.
    void reset(HANDLE handle) noexcept {
        if (valid()) {
            ::CloseHandle(m_handle);
        }
        m_handle = handle;
    }

private:
    HANDLE m_handle;
};

} // namespace selvarin::engine
