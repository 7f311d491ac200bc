#pragma once

namespace selvarin::services {

// The batches of picked files being encrypted or decrypted in this process, counted while their
// progress is shown, so that quitting can warn about them. Touched from the user-interface thread
// only.
class RunningFileBatches final {
public:
    [[nodiscard]] int count() const noexcept { return m_count; }
    void started() noexcept { ++m_count; }
    void ended() noexcept { --m_count; }

private:
    int m_count = 0;
};

} // namespace selvarin::services
