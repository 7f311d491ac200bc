#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <vector>

namespace selvarin::services {

class HiddenFilesRegistry;

// The moves of files into the private storage folder and back out of it.
class HiddenStorage final {
public:
    HiddenStorage() = delete;

    // One file of a hiding batch: where it goes, and where it was.
    struct Move {
        QString storedPath;
        QString originalPath;
    };

    // Makes the storage folder, or narrows the one there to its owner.
    static void ensureFolder();
    [[nodiscard]] static bool isFile(const QString& path);

    // Writes an entry for each move, moves the files under that change's lock, then takes back
    // the entries of the moves that failed. Gives each move's failure, in order; afterEach runs
    // after every move. Once isStopped answers true no further file is moved.
    static std::vector<std::exception_ptr> place(HiddenFilesRegistry& registry,
                                                 const std::vector<Move>& moves,
                                                 const std::function<void()>& afterEach,
                                                 const std::function<bool()>& isStopped = {});

    // Moves a stored file back to where its entry says, never over a file that took the
    // original's place meanwhile; the entry stays. report as showFile's steps.
    static QString moveBack(const QString& storedPath, const std::function<QString()>& originalOf,
                            const std::function<void(double)>& report);
};

} // namespace selvarin::services
