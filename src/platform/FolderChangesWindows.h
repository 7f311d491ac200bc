#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace selvarin::platform {

// The Windows core of the folder watcher, plain C++ over Win32: one ReadDirectoryChangesW over
// the whole subtree with overlapped I/O on a thread of its own. It keeps the watcher's rules:
// every depth is watched, a folder that appears (made or moved in) is walked and its files are
// reported as found, a name moved in counts as created, and when the system's buffer overflows
// the whole tree is walked again. Names already there at start are not reported: the caller's
// first walk knows them. Handlers run on the watching thread.
class FolderChanges final {
public:
    struct Event {
        enum class Kind {
            Created,  // a file appeared: made, or moved in
            Changed,  // a file was written to or had its attributes changed
            Found,    // a file found by walking a folder that appeared, or the tree after a loss
            Overflow, // events were lost; the Found events of a walk of the whole tree follow
            Failed,   // the watch stopped; path names what failed, message says why
        };
        Kind kind;
        std::string path; // UTF-8, below the root as given
        std::string message;
    };
    using Handler = std::function<void(const Event&)>;

    static constexpr std::size_t defaultBufferBytes = 64 * 1024;

    FolderChanges(std::string root, Handler handler, std::size_t bufferBytes = defaultBufferBytes);
    ~FolderChanges();
    FolderChanges(const FolderChanges&) = delete;
    FolderChanges& operator=(const FolderChanges&) = delete;

    // False, with the reason in error, when the root is no folder or cannot be watched. Once it
    // returns true, every change after the call is reported.
    bool start(std::string& error);
    void stop();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace selvarin::platform
