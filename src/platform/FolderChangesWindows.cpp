/*
 * Watches a folder tree on Windows with one overlapped ReadDirectoryChangesW on the whole subtree.
 * A thread started by start() serves it, and stop() ends that thread through the stopping event.
 * The thread waits for a completed batch, copies it, queues the next read, then lets report turn
 * additions into Created events or walks of new folders, and modifications into Changed. An empty
 * batch counts as lost events and leads to a walk of the whole root. Every handler call runs on
 * that thread.
 */
#include "FolderChangesWindows.h"

#include "engine/base/EngineError.h"
#include "engine/windows/WindowsHandle.h"
#include "engine/windows/WindowsPath.h"

#include <windows.h>

#include <filesystem>
#include <thread>
#include <vector>

namespace selvarin::platform {

namespace {

using engine::utf8Of;
using engine::widePath;

constexpr DWORD watchedChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                 FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_ATTRIBUTES;

std::string reasonOf(DWORD error, const std::string& path) {
    return engine::windowsError("Cannot watch folder", error, path).message();
}

// A reparse point never counts as a folder, and neither does a name already gone. Either is
// reported as Created rather than walked.
bool isFolder(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(widePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

std::string joined(const std::string& folder, const std::string& name) {
    if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) {
        return folder + name;
    }
    return folder + "\\" + name;
}

} // namespace

struct FolderChanges::State {
    std::string root;
    Handler handler;
    std::vector<std::uint8_t> buffer; // DWORD-aligned, as the call requires
    engine::WindowsHandle folder{INVALID_HANDLE_VALUE};
    // Both events are manual-reset and start unsignalled. Each overlapped read signals changed,
    // and stop() sets stopping.
    engine::WindowsHandle changed{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    engine::WindowsHandle stopping{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    OVERLAPPED overlapped{};
    std::thread thread;

    void emit(Event::Kind kind, std::string path, std::string message = {}) {
        handler(Event{kind, std::move(path), std::move(message)});
    }

    // Files below folder, never through a link or junction; a folder that cannot be read is
    // reported and the rest of the tree still walked.
    void walk(const std::string& start) {
        namespace fs = std::filesystem;
        std::error_code error;
        fs::recursive_directory_iterator it(fs::u8path(start), fs::directory_options::none, error);
        // The loop stops at the first error from opening, advancing or reading an entry's status.
        // That error is then emitted once as Failed for start, after the files already found.
        for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            const auto status = it->symlink_status(error);
            if (error) {
                break;
            }
            if (fs::is_symlink(status)) {
                // A symbolic link is neither reported nor descended into.
                it.disable_recursion_pending();
                continue;
            }
            if (fs::is_regular_file(status)) {
                // Found paths are start as given plus the relative part with backslashes: start
                // C:\w\new and sub/f.txt give C:\w\new\sub\f.txt.
                const auto name = it->path().lexically_relative(fs::u8path(start)).u8string();
                std::string relative(name.begin(), name.end());
                for (char& c : relative) {
                    c = c == '/' ? '\\' : c;
                }
                emit(Event::Kind::Found, joined(start, relative));
            }
        }
        if (error) {
            emit(Event::Kind::Failed, start, "Cannot read folder: " + error.message());
        }
    }

    bool request() {
        // Each request starts from a zeroed OVERLAPPED and a reset event, so the wait in run wakes
        // for this read only. TRUE covers the whole subtree.
        overlapped = OVERLAPPED{};
        overlapped.hEvent = changed.get();
        ::ResetEvent(changed.get());
        return ::ReadDirectoryChangesW(folder.get(), buffer.data(),
                                       static_cast<DWORD>(buffer.size()), TRUE, watchedChanges,
                                       nullptr, &overlapped, nullptr);
    }

    void report(const std::vector<std::uint8_t>& events) {
        std::size_t offset = 0;
        // Entries follow NextEntryOffset until it is 0 or a header would no longer fit in the
        // copied bytes. FileNameLength counts bytes, hence the division.
        while (offset + sizeof(FILE_NOTIFY_INFORMATION) <= events.size()) {
            const auto* info =
                reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(events.data() + offset);
            const std::string path = joined(
                root,
                utf8Of(std::wstring_view(info->FileName, info->FileNameLength / sizeof(wchar_t))));
            // Removals and the old name of a rename fall to default and are dropped.
            switch (info->Action) {
            case FILE_ACTION_ADDED:
            case FILE_ACTION_RENAMED_NEW_NAME:
                // A folder arrives alone: what a folder moved in holds makes no events.
                if (isFolder(path)) {
                    walk(path);
                } else {
                    emit(Event::Kind::Created, path);
                }
                break;
            case FILE_ACTION_MODIFIED:
                if (!isFolder(path)) {
                    emit(Event::Kind::Changed, path);
                }
                break;
            default:
                break;
            }
            if (info->NextEntryOffset == 0) {
                break;
            }
            offset += info->NextEntryOffset;
        }
    }

    void run() {
        bool pending = true;
        while (pending) {
            const HANDLE waits[] = {changed.get(), stopping.get()};
            const DWORD woke = ::WaitForMultipleObjects(2, waits, FALSE, INFINITE);
            // A stop, or a failed wait, cancels the outstanding read and waits for it to finish
            // before returning. This way the buffer and OVERLAPPED are not written after the
            // thread ends.
            if (woke != WAIT_OBJECT_0) {
                ::CancelIoEx(folder.get(), &overlapped);
                DWORD ignored = 0;
                ::GetOverlappedResult(folder.get(), &overlapped, &ignored, TRUE);
                return;
            }
            DWORD bytes = 0;
            const bool done = ::GetOverlappedResult(folder.get(), &overlapped, &bytes, FALSE);
            const DWORD error = done ? ERROR_SUCCESS : ::GetLastError();
            // ERROR_NOTIFY_ENUM_DIR, like a successful read of zero bytes, leaves arrived empty
            // and so counts as an overflow below.
            if (!done && error != ERROR_NOTIFY_ENUM_DIR) {
                emit(Event::Kind::Failed, root, reasonOf(error, root));
                return;
            }
            // The next request goes in before the events are handled, so that changes made
            // meanwhile are kept by the system; it fills the buffer again, hence the copy.
            const std::vector<std::uint8_t> arrived(buffer.begin(),
                                                    buffer.begin() + (done ? bytes : 0));
            pending = request();
            if (arrived.empty()) {
                // The system's buffer overflowed and the events are lost.
                emit(Event::Kind::Overflow, root);
                walk(root);
            } else {
                report(arrived);
            }
            // A failed re-queue is reported only after the batch already in hand, and it ends the
            // loop.
            if (!pending) {
                emit(Event::Kind::Failed, root, reasonOf(::GetLastError(), root));
            }
        }
    }
};

FolderChanges::FolderChanges(std::string root, Handler handler, std::size_t bufferBytes)
    : m_state(std::make_unique<State>()) {
    m_state->root = std::move(root);
    m_state->handler = std::move(handler);
    // The size is rounded up to a multiple of 4: 10 becomes 12, and 65536 stays.
    m_state->buffer.resize((bufferBytes + 3) & ~std::size_t{3});
}

FolderChanges::~FolderChanges() {
    stop();
}

bool FolderChanges::start(std::string& error) {
    // Any earlier watch is stopped first, so start can be called again. On every failure below,
    // the folder handle is closed and no thread runs.
    stop();
    State& state = *m_state;
    try {
        state.folder.reset(::CreateFileW(
            widePath(state.root).c_str(), FILE_LIST_DIRECTORY,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr));
    } catch (const engine::EngineError& failure) {
        error = failure.message();
        return false;
    }
    if (!state.folder.valid()) {
        error = reasonOf(::GetLastError(), state.root);
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(state.folder.get(), &info) ||
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = reasonOf(ERROR_DIRECTORY, state.root);
        state.folder.reset(INVALID_HANDLE_VALUE);
        return false;
    }
    ::ResetEvent(state.stopping.get());
    // The first read is queued before the thread exists, so changes from here on are held by the
    // system until run collects them.
    if (!state.request()) {
        error = reasonOf(::GetLastError(), state.root);
        state.folder.reset(INVALID_HANDLE_VALUE);
        return false;
    }
    state.thread = std::thread([&state] { state.run(); });
    return true;
}

void FolderChanges::stop() {
    State& state = *m_state;
    if (state.thread.joinable()) {
        ::SetEvent(state.stopping.get());
        state.thread.join();
    }
    state.folder.reset(INVALID_HANDLE_VALUE);
}

} // namespace selvarin::platform
