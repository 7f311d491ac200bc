/*
 * Walks a folder tree depth first, handing each entry to a TreeVisitor. walkTree checks the root,
 * following links, and hands it to one Walk object. For each folder, Walk sorts the names, works
 * out the status of each child and recurses into the children that are folders. That object keeps
 * the FileKeys of folders already entered, whether the root is still to be listed, and whether the
 * walk was cancelled, and that flag makes every nested folder call return once it is set.
 */
#include "TreeWalk.h"

#include "NativeNames.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace selvarin::platform {

namespace {

class Walk {
public:
    Walk(LinkPolicy links, const TreeVisitor& visitor)
        : m_links(links)
        , m_visitor(visitor) {}

    void folder(const TreeEntry& self) {
        // The keys cover every folder reached, so under Follow a link back to an ancestor ends
        // instead of looping.
        if (m_visited.contains(self.status.key)) {
            return; // reached once more through a link: a cycle or a second way in
        }
        m_visited.insert(self.status.key);
        // A folder refused by enterFolder stays marked as visited, so another way into it is
        // refused too.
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
        // Byte order makes the visiting order independent of the order the system lists names in.
        std::sort(names.begin(), names.end());
        // The same text twice, so one test of its end serves both.
        const bool separated = endsWithSeparator(self.nativePath);
        // A root of "/" keeps "/" as its prefix, while "/home/a" becomes "/home/a/".
        const QString prefix = separated ? self.path : self.path + QLatin1Char('/');
        const QByteArray nativePrefix =
            separated ? self.nativePath : self.nativePath + QByteArrayLiteral("/");
        for (const QByteArray& name : names) {
            // Once set, m_stopped also stops every enclosing folder at its next name.
            if (m_visitor.cancelled && m_visitor.cancelled()) {
                m_stopped = true;
            }
            if (m_stopped) {
                return;
            }
            TreeEntry child;
            child.nativePath = nativePrefix + name;
            child.path = prefix + pathFromNative(name);
            // One name that does not round-trip marks every path below it as inexact.
            child.pathIsExact = self.pathIsExact && decodesExactly(name);
            // Under Never the name itself is examined, so a link is not treated as its target.
            const auto status = statusOf(child.nativePath, m_links == LinkPolicy::Follow);
            if (!status) {
                continue; // gone since it was listed
            }
            child.status = *status;
            if (m_visitor.entry) {
                m_visitor.entry(child);
            }
            if (child.status.kind == EntryKind::Folder) {
                // The recursion goes as deep as the tree does.
                folder(child);
            }
        }
    }

private:
    bool listNames(const TreeEntry& self, std::vector<QByteArray>& names,
                   std::error_code& failure) {
        // Below the root, a folder swapped for a link since it was looked at is not entered.
        const bool refuseLink = m_links == LinkPolicy::Never && !m_atRoot;
        // Cleared at the first listing, so only the root's listing skips the check.
        m_atRoot = false;
        return listNativeFolder(self.nativePath, refuseLink, names, failure);
    }

    LinkPolicy m_links;
    const TreeVisitor& m_visitor;
    QSet<FileKey> m_visited;
    bool m_atRoot = true;
    bool m_stopped = false;
};

} // namespace

bool decodesExactly(const QByteArray& nativeName) {
    // The name counts as exact only if decoding it and encoding it again gives back the same
    // bytes.
    return nativePathOf(pathFromNative(nativeName)) == nativeName;
}

void walkTree(const QString& root, LinkPolicy links, const TreeVisitor& visitor) {
    TreeEntry self;
    self.path = root;
    self.nativePath = nativePathOf(root);
    // The root is followed whatever the policy is.
    const auto status = statusOf(self.nativePath, true);
    if (!status || status->kind != EntryKind::Folder) {
        if (visitor.folderFailed) {
            // A missing root reports no_such_file_or_directory and a root that is not a folder
            // reports not_a_directory. In both cases enterFolder is never called.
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
