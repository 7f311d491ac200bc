#pragma once

#include "services/files/FileJobMessages.h"
#include "services/files/JobKind.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QThreadPool;

namespace selvarin::services {

// What became of one file of a batch.
struct FileOutcome {
    QString inputPath;
    bool success = false;
    QString outputPath; // on success
    // On success: the input as the job read it. Whoever deletes the input afterwards passes it
    // to engine::removeIfUnchanged, so a file that took the input's name meanwhile stays.
    engine::FileIdentity input;
    // On failure: the message of the job's error, which for a failure inside the worker is the
    // engine error's text form ("Exception: Invalid password. ...") and for a cancellation
    // "Operation cancelled by user".
    QString error;
};

// What one file job made.
struct FileJobResult {
    QString outputPath;
    engine::FileIdentity input; // as it was read
};

// Runs file encryption and decryption on worker threads, one job per file, a bounded number at a
// time. Every callback is called on the thread that started the call, whose event loop must run.
class IsolateEncryptionService final {
public:
    using CancellationQuery = std::function<bool()>;
    using ProgressCallback = std::function<void(double)>;
    using CompletionCallback = std::function<void(int finished, int total)>;

    // Optional reporting beyond the per-file completion count.
    struct BatchCallbacks {
        CompletionCallback onFileDone; // successes only: (files finished so far, total)
        std::function<void(int index)> onFileStarted;
        std::function<void(int index, double fraction)> onFileProgress;
    };

    // pool: where the jobs run; it bounds all batches together, a semaphore each batch.
    explicit IsolateEncryptionService(QThreadPool& pool)
        : m_pool(pool) {}

    // All or nothing: the output paths in input order, or the error of the job that failed first
    // (every other job still runs to its end).
    QCoro::Task<QStringList> processFilesInParallel(QStringList paths, int maxConcurrent,
                                                    CompletionCallback onFileDone, JobKind kind,
                                                    QString password,
                                                    CancellationQuery isCancelled);

    // The truth about every file, in input order; never fails. existing says, for each path in
    // order, what its job does when the output's name is taken; when it is empty every job
    // replaces.
    QCoro::Task<std::vector<FileOutcome>>
    processFiles(QStringList paths, int maxConcurrent, JobKind kind, QString password,
                 CancellationQuery isCancelled, BatchCallbacks callbacks,
                 std::vector<engine::ExistingOutput> existing = {});

    // One file as a batch of one: the result, or the job's error.
    QCoro::Task<FileJobResult>
    encryptFileInIsolate(QString path, QString password, CancellationQuery isCancelled,
                         ProgressCallback onProgress = {},
                         engine::ExistingOutput existing = engine::ExistingOutput::Replace);
    QCoro::Task<FileJobResult>
    decryptFileInIsolate(QString path, QString password, CancellationQuery isCancelled,
                         engine::ExistingOutput existing = engine::ExistingOutput::Replace);

    struct BatchState;

private:
    QCoro::Task<std::shared_ptr<BatchState>> runBatch(QStringList paths, int maxConcurrent,
                                                      JobKind kind, QString password,
                                                      CancellationQuery isCancelled,
                                                      BatchCallbacks callbacks,
                                                      std::vector<engine::ExistingOutput> existing);
    QCoro::Task<FileJobResult> runOne(JobKind kind, QString path, QString password,
                                      CancellationQuery isCancelled, ProgressCallback onProgress,
                                      engine::ExistingOutput existing);

    QThreadPool& m_pool;
};

} // namespace selvarin::services
