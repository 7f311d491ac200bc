#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace selvarin::testing {

// Points home, the XDG folders and the temporary folder into root, so that preferences,
// documents and temporary files of the code under test never touch the real user's. Call before
// the Qt application is created.
inline void useTemporaryHome(const QString& root) {
    const QByteArray encoded = QFile::encodeName(root);
    for (const char* folder : {"/config", "/data", "/cache", "/runtime", "/tmp", "/Documents"}) {
        QDir().mkpath(root + QLatin1String(folder));
    }
    qputenv("HOME", encoded);
    qputenv("XDG_CONFIG_HOME", encoded + "/config");
    qputenv("XDG_DATA_HOME", encoded + "/data");
    qputenv("XDG_CACHE_HOME", encoded + "/cache");
    qputenv("XDG_RUNTIME_DIR", encoded + "/runtime");
    qputenv("TMPDIR", encoded + "/tmp");
}

} // namespace selvarin::testing
