/*
 * Keeps the listed container paths as rows, adds them to the view in batches of batchSize and
 * looks up each row's status only when a view first asks for it. sync first removes rows whose
 * paths are gone, one signal per run of adjacent rows. It then either keeps the rows and appends
 * the new paths, or resets. data() collects the paths whose status is unknown and restarts a
 * single-shot timer. lookUpStatuses then sends all the paths not asked before in one coroutine.
 * m_generation, raised on each reset, makes an answer that arrives after a reset be dropped.
 */
#include "screens/browser/list/EncryptedFilesModel.h"

#include "services/files/ContainerPaths.h"

#include <QCoroTask>
#include <QPointer>

namespace selvarin::screens {

EncryptedFilesModel::EncryptedFilesModel(StatusLookUp lookUp, QObject* parent)
    : QAbstractListModel(parent)
    , m_lookUp(std::move(lookUp)) {
    // An interval of 0 fires once per turn of the event loop, so each batch lets pending paint and
    // input events run first; showNextBatch stops the timer once every path has its row.
    m_batches.setInterval(0);
    connect(&m_batches, &QTimer::timeout, this, &EncryptedFilesModel::showNextBatch);
    // Each data() call restarts this timer, so every status asked for while a view paints is
    // gathered before a single lookUpStatuses runs in a later turn.
    m_statusLookUp.setSingleShot(true);
    m_statusLookUp.setInterval(0);
    connect(&m_statusLookUp, &QTimer::timeout, this, &EncryptedFilesModel::lookUpStatuses);
}

void EncryptedFilesModel::sync(const QStringList& files) {
    const QSet<QString> listed(files.cbegin(), files.cend());
    // Bottom up, one signal per run of adjacent rows.
    for (qsizetype last = m_shown - 1; last >= 0; --last) {
        if (listed.contains(m_files[last])) {
            continue;
        }
        qsizetype first = last;
        while (first > 0 && !listed.contains(m_files[first - 1])) {
            --first;
        }
        for (qsizetype row = first; row <= last; ++row) {
            // A path listed again later is a new row whose status is looked up afresh.
            m_statuses.remove(m_files[row]);
            m_statusAsked.remove(m_files[row]);
        }
        beginRemoveRows({}, static_cast<int>(first), static_cast<int>(last));
        m_files.remove(first, last - first + 1);
        m_shown -= last - first + 1;
        endRemoveRows();
        last = first;
    }
    // kept is what remains of m_files, including paths not shown yet, in listed order. Example:
    // kept [A, D] with files [A, D, E] only appends E; files [D, A] fails the prefix test and
    // resets.
    QStringList kept = m_files;
    kept.removeIf([&](const QString& path) { return !listed.contains(path); });
    const bool appendsOnly =
        kept.size() <= files.size() && std::equal(kept.cbegin(), kept.cend(), files.cbegin());
    if (appendsOnly) {
        m_files = files;
    } else {
        // The reset drops every cached, asked-for and wanted status and raises m_generation, so an
        // answer still on its way for the old list is discarded.
        beginResetModel();
        m_files = files;
        m_shown = 0;
        m_statuses.clear();
        m_statusAsked.clear();
        m_statusWanted.clear();
        ++m_generation;
        endResetModel();
    }
    // When rows are waiting, the first batch is shown at once and the timer carries on; an
    // unchanged list emits filled straight away.
    if (isFilling()) {
        showNextBatch();
    } else {
        emit filled();
    }
}

void EncryptedFilesModel::showNextBatch() {
    // Example: 2500 waiting paths arrive as 1000, 1000 and 500 rows over three calls, and the
    // third call stops the timer and emits filled.
    const qsizetype count = qMin<qsizetype>(batchSize, m_files.size() - m_shown);
    if (count > 0) {
        beginInsertRows({}, static_cast<int>(m_shown), static_cast<int>(m_shown + count - 1));
        m_shown += count;
        endInsertRows();
    }
    if (isFilling()) {
        m_batches.start();
        return;
    }
    m_batches.stop();
    emit filled();
}

int EncryptedFilesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_shown);
}

Qt::ItemFlags EncryptedFilesModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

QVariant EncryptedFilesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_shown) {
        return {};
    }
    const QString& path = m_files[index.row()];
    // Returns a cached status, or marks the path wanted and restarts the look-up timer. This is
    // why the marking members are mutable: it runs from const data().
    const auto status = [&]() -> std::optional<FileStatusLine::Status> {
        const auto found = m_statuses.constFind(path);
        if (found != m_statuses.cend()) {
            return *found;
        }
        m_statusWanted.insert(path);
        m_statusLookUp.start();
        return std::nullopt;
    };
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return services::ContainerPaths::fileName(path);
    case Qt::ToolTipRole:
    case PathRole:
        return path;
    case StatusRole: {
        const std::optional<FileStatusLine::Status> known = status();
        return known ? QVariant::fromValue(*known) : QVariant();
    }
    // Also asks for the status, so a screen reader hears "Loading status..." until it is known.
    case Qt::AccessibleTextRole:
        return services::ContainerPaths::fileName(path) + QStringLiteral(", ") + path +
               QStringLiteral(", ") + FileStatusLine::plainText(status());
    case Qt::AccessibleDescriptionRole:
        return QStringLiteral("Enter views the file, Delete deletes the selected files");
    default:
        return {};
    }
}

// A path is sent at most once until sync forgets it or a reset clears m_statusAsked; wanted paths
// already asked are dropped here.
void EncryptedFilesModel::lookUpStatuses() {
    QStringList paths;
    for (const QString& path : std::as_const(m_statusWanted)) {
        if (!m_statusAsked.contains(path)) {
            m_statusAsked.insert(path);
            paths << path;
        }
    }
    m_statusWanted.clear();
    if (paths.isEmpty()) {
        return;
    }
    // The coroutine holds the model through a QPointer and copies the generation and paths. If the
    // model is destroyed or reset while the look-up is suspended, the answer is dropped. Answers
    // are paired with paths by position, as the StatusLookUp contract states.
    [](QPointer<EncryptedFilesModel> self, int generation, QStringList paths) -> QCoro::Task<void> {
        QCoro::Task<QList<FileStatusLine::Status>> lookUp = self->m_lookUp(paths);
        const QList<FileStatusLine::Status> found = co_await std::move(lookUp);
        if (!self || generation != self->m_generation) {
            co_return;
        }
        for (qsizetype i = 0; i < paths.size(); ++i) {
            self->m_statuses.insert(paths[i], found[i]);
        }
        // Every shown row is reported changed, rather than each looked-up path's row. The m_shown
        // check avoids building an index for row -1.
        if (self->m_shown > 0) {
            emit self->dataChanged(self->index(0), self->index(static_cast<int>(self->m_shown) - 1),
                                   {StatusRole, Qt::AccessibleTextRole});
        }
    }(QPointer<EncryptedFilesModel>(this), m_generation, paths);
}

} // namespace selvarin::screens
