/*
 * Runs each file's encryption or decryption on a pool thread while coroutines on the calling
 * thread keep the batch's bookkeeping. runBatch starts one runJob per path in input order, and
 * each job waits at the batch's semaphore, so no more than the bound run at once. A running job
 * hands its file to runInIsolate, which sends a message to a pool thread where runEngine calls the
 * engine. Progress comes back through a ProgressRelay to the caller's thread, where the
 * cancellation query is also asked; its answer goes into an atomic that the worker reads. The
 * shared BatchState collects each file's outcome by index, the success count and the order of
 * failures, and the three public entry points differ only in how they turn that state into a
 * result.
 */
#include "services/files/IsolateEncryptionService.h"

#include "services/files/Semaphore.h"

#include "engine/base/EngineError.h"
#include "engine/crypto/Crypto.h"
#include "engine/format/AdvancedEncryptionService.h"

#include <QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace selvarin::services {

using engine::AdvancedEncryptionService;
using engine::GeneralError;

namespace {

// Both cancellation paths use this text: a job skipped before it starts, and a worker stopped on
// request. Outcomes therefore read the same either way.
const char* const cancelledMessage = "Operation cancelled by user";

} // namespace

// Kept alive by the shared_ptr that every job of the batch holds. Its fields are touched by the
// job coroutines, never by the workers, which only get the message.
struct IsolateEncryptionService::BatchState {
    // outcomes is sized to total here and never resized, so a reference a job takes to its own
    // slot stays valid across that job's awaits.
    BatchState(int bound, int total)
        : semaphore(bound)
        , total(total)
        , outcomes(static_cast<std::size_t>(total)) {}

    Semaphore semaphore;
    int total;
    // Counts successes only; a failed job adds its index to failureOrder instead.
    int finished = 0;
    std::vector<FileOutcome> outcomes;
    std::vector<int> failureOrder; // indexes of failed jobs, in the order in which they failed
};

namespace {

// Runs on the pool thread and turns the engine's standard exceptions into a failure message
// instead of letting them escape. The error is stored in text() form, so the message that later
// lands in an outcome reads like the engine's own report.
detail::IsolateResultMessage runEngine(const detail::IsolateMessage& message) {
    const std::shared_ptr<ProgressRelay> relay = message.progress;
    // Progress leaves the worker only through the relay's post; the relay takes it to the caller's
    // thread.
    const auto onProgress = [relay](double progress) {
        const detail::IsolateProgressMessage update{progress};
        relay->post(update.progress);
    };
    const auto stopRequested = message.stopRequested;
    // The engine polls this between chunks. It reads only the atomic, so the caller's query is
    // never asked on the worker's thread.
    const auto isStopped = [stopRequested] { return stopRequested->load(); };
    const std::string path = message.filePath.toStdString();
    const std::string password = message.password.toStdString();
    try {
        const engine::FileOperationResult done =
            message.kind == JobKind::Encrypt
                ? AdvancedEncryptionService::encryptFile(path, onProgress, password, isStopped,
                                                         message.existing)
                : AdvancedEncryptionService::decryptFile(path, onProgress, password, isStopped,
                                                         message.existing);
        // On success the error field stays empty, and input is the identity of the input file as
        // the engine read it.
        return {true, QString::fromStdString(done.outputPath), done.input, {}};
    } catch (const engine::EngineError& error) {
        return {false, {}, {}, QString::fromStdString(error.text())};
    } catch (const std::exception& error) {
        // Other standard exceptions are wrapped in GeneralError so that their message has the same
        // text form as the engine's errors.
        return {false, {}, {}, QString::fromStdString(GeneralError(error.what()).text())};
    }
}

// The worker cannot be killed safely, so cancellation is a request: the worker stops at its next
// chunk and the engine removes the working file before the result comes back. The caller's query
// is asked on the caller's thread each time the worker's progress arrives there, which is once a
// chunk, and its answer reaches the worker through an atomic it reads between chunks.
QCoro::Task<FileJobResult> runInIsolate(QThreadPool& pool, JobKind kind, QString path,
                                        QString password,
                                        IsolateEncryptionService::CancellationQuery isCancelled,
                                        IsolateEncryptionService::ProgressCallback onProgress,
                                        engine::ExistingOutput existing) {
    // Shared by the relay's callback on the caller's side and by isStopped in the worker. Shared
    // ownership keeps it alive for whichever side finishes last.
    const auto stopRequested = std::make_shared<std::atomic<bool>>(false);
    const auto relay =
        std::make_shared<ProgressRelay>([stopRequested, isCancelled, onProgress](double progress) {
            // The query is asked only until it first says yes; once the flag is set it is never
            // cleared and the query is not called again. A null query never stops a running file.
            if (isCancelled && !stopRequested->load() && isCancelled()) {
                stopRequested->store(true);
            }
            if (onProgress) {
                onProgress(progress);
            }
        });

    // The lambda captures the message by value, so the worker holds its own copies of the path and
    // password and its own references to the shared relay and flag.
    const detail::IsolateMessage message{kind, relay, path, password, stopRequested, existing};
    QFuture<detail::IsolateResultMessage> worker = QtConcurrent::run(&pool, [message] {
        const engine::crypto::ThreadStateRelease release;
        return runEngine(message);
    });
    detail::IsolateResultMessage result;
    QString lostWorker;
    try {
        // Suspends without blocking the caller's thread. runEngine catches the engine's
        // std::exception errors, so anything caught here is a failure of the future itself or
        // something runEngine did not catch.
        result = co_await worker;
    } catch (const std::exception& error) {
        lostWorker = QString::fromUtf8(error.what());
    } catch (...) {
        lostWorker = QStringLiteral("unknown error");
    }
    // Every report before the end, none after.
    relay->close();

    // The worker delivered no result message at all. This is thrown instead of being returned as a
    // result, because there is nothing to report.
    if (!lostWorker.isNull()) {
        throw GeneralError("The file job ended without a result: " + lostWorker.toStdString());
    }
    if (result.success) {
        co_return FileJobResult{result.outputPath, result.input};
    }
    // Any failure after a stop was requested is reported as a cancellation, whatever the engine
    // said. For example, if the user cancels mid-file and the engine fails with its own message,
    // the caller still sees "Operation cancelled by user".
    if (stopRequested->load()) {
        throw GeneralError(cancelledMessage);
    }
    throw GeneralError(result.error.toStdString());
}

// One file's life in a batch: take a permit, fill in its own outcome slot, then release the
// permit. Errors derived from std::exception are caught so that the release at the end is reached.
QCoro::Task<void> runJob(QThreadPool& pool,
                         std::shared_ptr<IsolateEncryptionService::BatchState> batch, int index,
                         QString path, JobKind kind, QString password,
                         IsolateEncryptionService::CancellationQuery isCancelled,
                         IsolateEncryptionService::BatchCallbacks callbacks,
                         engine::ExistingOutput existing) {
    // Suspends while the bound number of jobs are running. Waiters resume in the order they
    // reached this line, which is input order.
    co_await batch->semaphore.acquire();
    FileOutcome& outcome = batch->outcomes[static_cast<std::size_t>(index)];
    outcome.inputPath = path;
    try {
        // Checked once the permit is granted, so files still queued after the user cancels are
        // skipped without starting a worker. Each skipped file still goes into failureOrder.
        if (isCancelled && isCancelled()) {
            throw GeneralError(cancelledMessage);
        }
        if (callbacks.onFileStarted) {
            callbacks.onFileStarted(index);
        }
        IsolateEncryptionService::ProgressCallback onProgress;
        if (callbacks.onFileProgress) {
            // Capturing index lets the batch's single progress callback tell the files apart.
            onProgress = [report = callbacks.onFileProgress, index](double fraction) {
                report(index, fraction);
            };
        }
        QCoro::Task<FileJobResult> job =
            runInIsolate(pool, kind, path, password, isCancelled, onProgress, existing);
        const FileJobResult result = co_await std::move(job);
        outcome.outputPath = result.outputPath;
        outcome.input = result.input;
        outcome.success = true;
    } catch (const engine::EngineError& error) {
        // This is the message() of the GeneralError that runInIsolate rebuilt from the worker's
        // text form. The outcome therefore holds that text once, without another layer of
        // wrapping.
        outcome.error = QString::fromStdString(error.message());
    } catch (const std::exception& error) {
        outcome.error = QString::fromUtf8(error.what());
    }
    if (outcome.success) {
        // Counts grow in completion order, not index order. For example, with 5 files, if the
        // third file finishes first the call is onFileDone(1, 5).
        ++batch->finished;
        if (callbacks.onFileDone) {
            callbacks.onFileDone(batch->finished, batch->total);
        }
    } else {
        // Failures are recorded in the order they finish; processFilesInParallel uses that order
        // to pick the first one.
        batch->failureOrder.push_back(index);
    }
    // Release comes last, so the next queued job resumes only after this outcome is final.
    batch->semaphore.release();
}

} // namespace

QCoro::Task<std::shared_ptr<IsolateEncryptionService::BatchState>>
IsolateEncryptionService::runBatch(QStringList paths, int maxConcurrent, JobKind kind,
                                   QString password, CancellationQuery isCancelled,
                                   BatchCallbacks callbacks,
                                   std::vector<engine::ExistingOutput> existing) {
    // A bound of zero or less becomes one, so the semaphore always has a permit to hand out and
    // the jobs cannot all wait forever.
    const int bound = std::max(maxConcurrent, 1);
    // The pool is only ever widened. A pool at 4 with a bound of 8 grows to 8, while a pool at 8
    // with a bound of 2 stays at 8, so a small batch does not shrink the room another batch relies
    // on.
    m_pool.setMaxThreadCount(std::max(m_pool.maxThreadCount(), bound));
    const auto batch = std::make_shared<BatchState>(bound, static_cast<int>(paths.size()));
    // All jobs start now, in input order, so they queue at the semaphore in that order.
    std::vector<QCoro::Task<void>> jobs;
    jobs.reserve(static_cast<std::size_t>(paths.size()));
    for (int i = 0; i < paths.size(); ++i) {
        // Paths beyond the end of existing replace. For example, with three paths and one entry in
        // existing, paths 1 and 2 get Replace.
        const engine::ExistingOutput whenTaken = static_cast<std::size_t>(i) < existing.size()
                                                     ? existing[static_cast<std::size_t>(i)]
                                                     : engine::ExistingOutput::Replace;
        jobs.push_back(
            runJob(m_pool, batch, i, paths[i], kind, password, isCancelled, callbacks, whenTaken));
    }
    // The jobs already started when they were created, so awaiting them in order does not make
    // them run one by one. The loop ends only after the last job has finished.
    for (auto& job : jobs) {
        co_await std::move(job);
    }
    co_return batch;
}

QCoro::Task<std::vector<FileOutcome>>
IsolateEncryptionService::processFiles(QStringList paths, int maxConcurrent, JobKind kind,
                                       QString password, CancellationQuery isCancelled,
                                       BatchCallbacks callbacks,
                                       std::vector<engine::ExistingOutput> existing) {
    QCoro::Task<std::shared_ptr<BatchState>> run =
        runBatch(paths, maxConcurrent, kind, password, isCancelled, std::move(callbacks),
                 std::move(existing));
    const std::shared_ptr<BatchState> batch = co_await std::move(run);
    // Failures stay inside the outcomes; nothing is thrown here.
    co_return batch->outcomes;
}

QCoro::Task<QStringList>
IsolateEncryptionService::processFilesInParallel(QStringList paths, int maxConcurrent,
                                                 CompletionCallback onFileDone, JobKind kind,
                                                 QString password, CancellationQuery isCancelled) {
    BatchCallbacks callbacks;
    callbacks.onFileDone = std::move(onFileDone);
    QCoro::Task<std::shared_ptr<BatchState>> run =
        runBatch(paths, maxConcurrent, kind, password, isCancelled, std::move(callbacks), {});
    const std::shared_ptr<BatchState> batch = co_await std::move(run);
    // Picks the failure that happened first in time, not the first in input order. For example, if
    // jobs 0 and 2 fail and job 2 fails first, job 2's error is thrown.
    if (!batch->failureOrder.empty()) {
        const FileOutcome& first =
            batch->outcomes[static_cast<std::size_t>(batch->failureOrder.front())];
        throw GeneralError(first.error.toStdString());
    }
    // Reached only when no job failed, so every outputPath has been set.
    QStringList outputs;
    for (const FileOutcome& outcome : batch->outcomes) {
        outputs.push_back(outcome.outputPath);
    }
    co_return outputs;
}

QCoro::Task<FileJobResult> IsolateEncryptionService::encryptFileInIsolate(
    QString path, QString password, CancellationQuery isCancelled, ProgressCallback onProgress,
    engine::ExistingOutput existing) {
    QCoro::Task<FileJobResult> job =
        runOne(JobKind::Encrypt, path, password, isCancelled, std::move(onProgress), existing);
    co_return co_await std::move(job);
}

QCoro::Task<FileJobResult>
IsolateEncryptionService::decryptFileInIsolate(QString path, QString password,
                                               CancellationQuery isCancelled,
                                               engine::ExistingOutput existing) {
    // Decryption takes no progress callback, so its batch has no onFileProgress.
    QCoro::Task<FileJobResult> job =
        runOne(JobKind::Decrypt, path, password, isCancelled, {}, existing);
    co_return co_await std::move(job);
}

QCoro::Task<FileJobResult> IsolateEncryptionService::runOne(JobKind kind, QString path,
                                                            QString password,
                                                            CancellationQuery isCancelled,
                                                            ProgressCallback onProgress,
                                                            engine::ExistingOutput existing) {
    BatchCallbacks callbacks;
    if (onProgress) {
        // The index is dropped because a batch of one only has index 0.
        callbacks.onFileProgress = [report = std::move(onProgress)](int, double fraction) {
            report(fraction);
        };
    }
    QCoro::Task<std::shared_ptr<BatchState>> run =
        runBatch({path}, 1, kind, password, isCancelled, std::move(callbacks), {existing});
    const std::shared_ptr<BatchState> batch = co_await std::move(run);
    // The batch was given exactly one path, so outcomes has exactly one entry.
    const FileOutcome& outcome = batch->outcomes.front();
    if (!outcome.success) {
        throw GeneralError(outcome.error.toStdString());
    }
    co_return FileJobResult{outcome.outputPath, outcome.input};
}

} // namespace selvarin::services
