/*
 * Walks a folder tree depth first and collects the paths of regular files whose names have the
 * container ending. One Walk object carries the visited set, the found list and the entry counter
 * through the recursive folder calls, so find makes one Walk per search and reads found() only
 * after the top folder returns. Progress goes to everyHundred and listing errors go to
 * folderFailed; both reports are optional. A folder that cannot be listed is skipped and the walk
 * goes on.
 */
#include "screens/browser/ContainerSearch.h"

#include "screens/browser/ContainerNames.h"

#include "engine/EngineError.h"

#include <QFile>

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

namespace selvarin::screens {

namespace {

namespace fs = std::filesystem;

class Walk {
public:
    explicit Walk(const ContainerSearch::Reports& reports)
        : m_reports(reports) {}

    void folder(const fs::path& path, const QString& text) {
        std::error_code error;
        // Folders are compared by canonical path, so a link that leads back into a visited folder
        // is entered once and a link loop ends.
        const fs::path canonical = fs::canonical(path, error);
        if (error) {
            fail(error, text);
            return;
        }
        if (!m_visited.insert(canonical).second) {
            return;
        }
        std::vector<fs::path> names;
        for (fs::directory_iterator it(path, error), end; !error && it != end;
             it.increment(error)) {
            names.push_back(it->path().filename());
        }
        if (error) {
            fail(error, text);
            return;
        }
        // Sorting gives a stable order of results and reports, whatever order the file system
        // lists entries in.
        std::sort(names.begin(), names.end());
        // A text already ending in a slash is kept as it is, e.g. "/" gives children "/a", not
        // "//a".
        const QString prefix = text.endsWith(QLatin1Char('/')) ? text : text + QLatin1Char('/');
        for (const fs::path& name : names) {
            const fs::path child = path / name;
            const QString childText = prefix + QFile::decodeName(name.c_str());
            count();
            // statusError is not read: a broken link yields a status that is neither a directory
            // nor a regular file, so it is counted and skipped.
            std::error_code statusError;
            const fs::file_status status = fs::status(child, statusError); // follows links
            if (fs::is_directory(status)) {
                folder(child, childText);
            } else if (fs::is_regular_file(status) &&
                       ContainerNames::hasContainerEnding(childText)) {
                m_found.push_back(childText);
            }
        }
    }

    [[nodiscard]] QStringList found() const { return m_found; }

private:
    void count() {
        m_entries += 1;
        // This counts entries seen, not containers: e.g. 250 entries give reports at 100 and 200.
        if (m_entries % 100 == 0 && m_reports.everyHundred) {
            m_reports.everyHundred(m_entries, static_cast<int>(m_found.size()));
        }
    }

    void fail(const std::error_code& error, const QString& text) {
        if (m_reports.folderFailed) {
            const engine::FileSystemError failure("Cannot list folder: " + error.message(),
                                                  text.toStdString());
            m_reports.folderFailed(QString::fromStdString(failure.text()));
        }
    }

    const ContainerSearch::Reports& m_reports;
    std::set<fs::path> m_visited;
    QStringList m_found;
    int m_entries = 0;
};

} // namespace

QStringList ContainerSearch::find(const QString& folder, const Reports& reports) {
    Walk walk(reports);
    // The file system path comes from the locally encoded name, while the text keeps the QString
    // given, so found paths read as the caller wrote the folder.
    walk.folder(fs::path(QFile::encodeName(folder).toStdString()), folder);
    return walk.found();
}

} // namespace selvarin::screens
