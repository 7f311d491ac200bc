/*
 * Decrypts a container for viewing by copying it into a private temporary folder, decrypting the
 * copy with the engine and reading the engine's output file fully into shared SecureBytes. Both
 * files are then removed. Any failure to copy, decrypt or read is thrown as an engine error.
 */
#include "screens/browser/PlaintextForViewing.h"

#include "engine/AdvancedEncryptionService.h"
#include "engine/EngineError.h"
#include "records/PrivateTemporaryFolder.h"

#include <QDateTime>
#include <QFile>

namespace selvarin::screens {

PlaintextForViewing::Plaintext PlaintextForViewing::decrypt(const QString& containerPath,
                                                            const QString& key) {
    // The folder goes with everything in it when this scope ends, on success and on failure.
    const records::PrivateTemporaryFolder folder(records::PrivateTemporaryFolder::viewingPrefix);
    // The engine works on a copy named after the current milliseconds, e.g. temp_decrypted_<ms>,
    // so the container itself is never passed to it.
    const QString copy = folder.path() + QStringLiteral("/temp_decrypted_") +
                         QString::number(QDateTime::currentMSecsSinceEpoch());
    QFile container(containerPath);
    // QFile::copy does not overwrite, so a copy with the same name already in the folder fails
    // here too.
    if (!container.copy(copy)) {
        throw engine::FileSystemError("Cannot copy the container: " +
                                          container.errorString().toStdString(),
                                      containerPath.toStdString());
    }
    // Runs with a progress callback that ignores progress and a cancel check that never cancels.
    // The returned string is the path of the decrypted output.
    const std::string output = engine::AdvancedEncryptionService::decryptFile(
        copy.toStdString(), [](double) {}, key.toStdString(), [] { return false; });

    QFile plain(QString::fromStdString(output));
    if (!plain.open(QIODevice::ReadOnly)) {
        throw engine::FileSystemError(
            "Cannot read the decrypted file: " + plain.errorString().toStdString(), output);
    }
    // The buffer is sized from the file up front; an empty output gives a zero-length buffer, and
    // the loop below is skipped.
    auto bytes = std::make_shared<engine::SecureBytes>(static_cast<std::size_t>(plain.size()));
    qint64 done = 0;
    // read may return fewer bytes than asked, so this loops until the buffer is full. A result of
    // 0 (early end) or −1 (error) is thrown.
    while (done < static_cast<qint64>(bytes->size())) {
        const qint64 read = plain.read(reinterpret_cast<char*>(bytes->data()) + done,
                                       static_cast<qint64>(bytes->size()) - done);
        if (read <= 0) {
            throw engine::FileSystemError(
                "Cannot read the decrypted file: " + plain.errorString().toStdString(), output);
        }
        done += read;
    }
    // The file is closed before it is removed.
    plain.close();
    QFile::remove(copy);
    QFile::remove(plain.fileName());
    return bytes;
}

} // namespace selvarin::screens
