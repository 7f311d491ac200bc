/*
 * Walks a folder tree depth first, handing each entry to the visitor's callbacks and descending
 * into each child that is a folder. walkTree checks the root with links followed, then starts one
 * Walk. That Walk carries the link policy, the set of folder keys already entered and the stop
 * flag through the whole recursion. Each folder's raw names are read in full and sorted before any
 * child is looked at. The cancel callback is asked before each child, and once it says yes, every
 * level of the recursion returns.
 */
#include "TreeWalk.h"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace selvarin::platform {

namespace {

// Closes the stream from fdopendir, which then owns the descriptor and closes it too.
struct DirCloser {
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};

class Walk {
public:
    Walk(LinkPolicy links, const TreeVisitor& visitor)
        : m_links(links)
        , m_visitor(visitor) {}

    // The key is checked before enterFolder, so a folder reached a second time is neither
    // announced nor listed again. enterFolder answering false skips this folder's contents but not
    // its siblings.
    void folder(const TreeEntry& self) {
        if (m_visited.contains(self.status.key)) {
            return; // reached once more through a link: a cycle or a second way in
        }
        m_visited.insert(self.status.key);
        if (m_visitor.enterFolder && !m_visitor.enterFolder(self)) {
            return;
        }
        std::vector<QByteArray> names;
        std::error_code failure;
        if (!listNames(self, names, failure)) {
            if (m_visitor.folderFailed) {
                m_visitor.folderFailed(self.path, failure);
            }
            return;
        }
        // Sorted as raw bytes, so siblings come in the same order on every walk, whatever order
        // readdir gives.
        std::sort(names.begin(), names.end());
        // Avoids a doubled slash under a root such as "/": "/" and "etc" give "/etc", not "//etc".
        const QString prefix =
            self.path.endsWith(QLatin1Char('/')) ? self.path : self.path + QLatin1Char('/');
        const QByteArray nativePrefix = self.nativePath.endsWith('/')
                                            ? self.nativePath
                                            : self.nativePath + QByteArrayLiteral("/");
        for (const QByteArray& name : names) {
            // Once m_stopped is set, each outer level also returns at its next child, so the whole
            // walk ends.
            if (m_visitor.cancelled && m_visitor.cancelled()) {
                m_stopped = true;
            }
            if (m_stopped) {
                return;
            }
            TreeEntry child;
            child.nativePath = nativePrefix + name;
            child.path = prefix + QFile::decodeName(name);
            // Exact only when every name from the root down survives decoding and re-encoding, so
            // one odd byte in a folder name marks all entries beneath it.
            child.pathIsExact = self.pathIsExact && decodesExactly(name);
            // statusOf is asked to follow links only under LinkPolicy::Follow; otherwise a link is
            // described as the link itself.
            const auto status = statusOf(child.nativePath, m_links == LinkPolicy::Follow);
            if (!status) {
                continue; // gone since it was listed
            }
            child.status = *status;
            if (m_visitor.entry) {
                m_visitor.entry(child);
            }
            if (child.status.kind == EntryKind::Folder) {
                folder(child);
            }
        }
    }

private:
    bool listNames(const TreeEntry& self, std::vector<QByteArray>& names,
                   std::error_code& failure) {
        int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
        // The root is exempt because walkTree already accepted it with links followed. Below it,
        // O_NOFOLLOW makes open fail on a link, which then reaches folderFailed.
        if (m_links == LinkPolicy::Never && !m_atRoot) {
            flags |= O_NOFOLLOW; // a folder swapped for a link since it was looked at
        }
        m_atRoot = false;
        const int fd = ::open(self.nativePath.constData(), flags);
        if (fd < 0) {
            failure = std::error_code(errno, std::generic_category());
            return false;
        }
        // On success the DIR owns fd; if fdopendir fails, fd is still ours and is closed by hand.
        const std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
        if (!dir) {
            failure = std::error_code(errno, std::generic_category());
            ::close(fd);
            return false;
        }
        for (;;) {
            // readdir returns null both at the end and on an error; only errno, cleared first,
            // tells them apart.
            errno = 0;
            const dirent* entry = ::readdir(dir.get());
            if (!entry) {
                if (errno != 0) {
                    failure = std::error_code(errno, std::generic_category());
                    return false;
                }
                return true;
            }
            const std::string_view name(entry->d_name);
            if (name != "." && name != "..") {
                names.emplace_back(entry->d_name, static_cast<qsizetype>(name.size()));
            }
        }
    }

    LinkPolicy m_links;
    // Held by reference; a Walk lives only inside one walkTree call, within the caller's visitor.
    const TreeVisitor& m_visitor;
    // Keys of folders already entered; this stops link cycles and second ways into the same
    // folder.
    QSet<FileKey> m_visited;
    bool m_atRoot = true;
    bool m_stopped = false;
};

} // namespace

// For example, a name holding bytes that are not valid in the local encoding decodes to
// replacement characters, encodes back differently and gives false.
bool decodesExactly(const QByteArray& nativeName) {
    return QFile::encodeName(QFile::decodeName(nativeName)) == nativeName;
}

void walkTree(const QString& root, LinkPolicy links, const TreeVisitor& visitor) {
    TreeEntry self;
    self.path = root;
    self.nativePath = QFile::encodeName(root);
    // The root is checked with links followed, so a root that is a link to a folder is still
    // walked.
    const auto status = statusOf(self.nativePath, true);
    // A missing root is reported as no_such_file_or_directory, and an existing non-folder as
    // not_a_directory.
    if (!status || status->kind != EntryKind::Folder) {
        if (visitor.folderFailed) {
            visitor.folderFailed(
                root, std::make_error_code(status ? std::errc::not_a_directory
                                                  : std::errc::no_such_file_or_directory));
        }
        return;
    }
    self.status = *status;
    Walk(links, visitor).folder(self);
}

} // namespace selvarin::platform
