/*
 * Builds the preferences lock on an engine::FileLock with an absolute native path, so the lock
 * file does not depend on the current folder. It also passes the three messages that the lock's
 * errors use.
 */
#include "PreferencesLock.h"

#include <QDir>
#include <QFileInfo>

namespace selvarin::records {

namespace {

std::string absoluteLockPath(const QString& lockPath) {
    return QDir::toNativeSeparators(QFileInfo(lockPath).absoluteFilePath()).toStdString();
}

const engine::FileLock::Texts& preferencesTexts() {
    // Built once on first use and kept for the whole run, so every lock can refer to the same
    // texts.
    static const engine::FileLock::Texts texts{
        "Cannot open the preferences lock", "Cannot lock the preferences",
        "The preferences are held by another process of this user"};
    return texts;
}

} // namespace

PreferencesLock::PreferencesLock(const QString& lockPath, Mode mode, std::chrono::milliseconds wait)
    : m_lock(absoluteLockPath(lockPath), mode, wait, preferencesTexts()) {}

} // namespace selvarin::records
