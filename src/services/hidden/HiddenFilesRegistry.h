#pragma once

#include "services/hidden/HiddenFilesService.h"

#include <QSet>
#include <QString>

#include <functional>

namespace selvarin::services {

// The sealed record in the preferences that maps stored files back to where they were. Every
// change is one read-modify-write of what is stored at that moment, under the preferences lock
// that all processes share; a registry that cannot be read is never written over. Holds no copy
// of it.
class HiddenFilesRegistry final {
public:
    explicit HiddenFilesRegistry(records::PreferencesStore& store)
        : m_store(store) {}

    // Fails when the registry cannot be read.
    [[nodiscard]] HiddenFilesMap read() const;
    // Applies change to the registry as stored now and stores the result; then afterWrite, still
    // under the preferences lock.
    void change(const std::function<void(HiddenFilesMap&)>& change,
                const std::function<void()>& afterWrite = {});
    // One change; a failure is written to the console and passed on.
    void removeEntries(const QSet<QString>& storedPaths);

    // The original path of storedPath's entry; fails when there is none.
    [[nodiscard]] static QString originalIn(const HiddenFilesMap& registry,
                                            const QString& storedPath);

private:
    records::PreferencesStore& m_store;
};

} // namespace selvarin::services
