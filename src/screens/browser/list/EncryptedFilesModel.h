#pragma once

#include "screens/browser/list/FileStatusLine.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace selvarin::screens {

// The listed containers as rows of a view. Rows arrive in batches, one per turn of the event
// loop, so a long list shows at once and fills in without holding up the window. A row's status
// is looked up only when a view first asks for it, together with every row asked for in the same
// turn, so only rows that are shown cost a look.
class EncryptedFilesModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        PathRole = Qt::UserRole + 1,
        NameRole,
        // A FileStatusLine::Status, or an invalid QVariant while it is being looked up.
        StatusRole,
    };
    static constexpr int batchSize = 1000;
    // The statuses of the given paths, in their order.
    using StatusLookUp =
        std::function<QCoro::Task<QList<FileStatusLine::Status>>(QStringList paths)>;

    explicit EncryptedFilesModel(StatusLookUp lookUp, QObject* parent = nullptr);

    // Makes the rows follow files: rows whose paths are no longer listed go and new paths at the
    // end are appended, so selection and scrolling stay; any other change lists the files afresh.
    void sync(const QStringList& files);
    [[nodiscard]] bool isFilling() const { return m_shown < m_files.size(); }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // Every listed file has its row.
    void filled();

private:
    void showNextBatch();
    void lookUpStatuses();

    StatusLookUp m_lookUp;
    QStringList m_files; // the rows, then the paths still waiting for theirs
    qsizetype m_shown = 0;
    int m_generation = 0;
    QHash<QString, FileStatusLine::Status> m_statuses;
    QSet<QString> m_statusAsked;
    QTimer m_batches;
    // Filled from const data(), while a view paints.
    mutable QSet<QString> m_statusWanted;
    mutable QTimer m_statusLookUp;
};

} // namespace selvarin::screens

Q_DECLARE_METATYPE(selvarin::screens::FileStatusLine::Status)
