/*
 * Tests a service that encrypts and decrypts batches of files on a QThreadPool. The tests check
 * the concurrency bound, the order of callbacks and outcomes, per-file failures, cancellation
 * before and during work, and what happens when an output already exists. Each test creates files
 * in a TempDir through the FileJobs fixture, runs one job, blocks on it with finish, and then
 * inspects the callbacks, the returned outcomes and the folder. Callbacks must arrive on the
 * application's owner thread even though the work runs in the pool. No working file ending in
 * .encrypting or .decrypting may survive a job, whether it succeeds, fails or is cancelled.
 */
#include "services/files/IsolateEncryptionService.h"

#include "engine/base/EngineError.h"
#include "engine/format/AdvancedEncryptionService.h"
#include "support/TaskRunner.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>

using namespace selvarin::testing;
using selvarin::engine::AdvancedEncryptionService;
using selvarin::engine::GeneralError;
using selvarin::services::FileOutcome;
using selvarin::services::IsolateEncryptionService;
using selvarin::services::JobKind;
namespace fs = std::filesystem;

namespace {

// Every job uses this password; a test that needs a container this password cannot open seals it
// with a different literal instead.
const QString password = QStringLiteral("batch password");
// One binary mebibyte, 1024 * 1024 bytes.
constexpr std::size_t MiB = 1'048'576;

// Callbacks assert this to prove that results are delivered back to the thread owning the
// application object rather than run on a pool worker.
bool onOwnerThread() {
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Returns the message of a GeneralError thrown by action, or "(no error)" if action returns
// normally, so a test can compare the exact text; any other exception type propagates and fails
// the test.
std::string errorMessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const GeneralError& error) {
        return error.message();
    }
    return "(no error)";
}

// Members are built in declaration order, so jobs is constructed after the pool it uses, and it is
// destroyed before that pool; dir is destroyed last.
class FileJobs : public ::testing::Test {
protected:
    TempDir dir;
    QThreadPool pool;
    IsolateEncryptionService jobs{pool};

    // File i gets size bytes of randomData seeded with i, so its content can be rebuilt later, for
    // example randomData(1000, 3) for file3.bin, to check a round trip.
    QStringList makeFiles(int count, std::size_t size) {
        QStringList paths;
        for (int i = 0; i < count; ++i) {
            const std::string path = dir.file("file" + std::to_string(i) + ".bin");
            writeFile(path, randomData(size, static_cast<std::uint32_t>(i)));
            paths.push_back(QString::fromStdString(path));
        }
        return paths;
    }

    // Any name returned here is a working file a job failed to remove; the cancellation test also
    // uses its appearance as the sign that a worker has started writing.
    [[nodiscard]] std::vector<std::string> leftovers() const {
        std::vector<std::string> found;
        for (const auto& name : listFolder(dir.path())) {
            if (name.ends_with(".encrypting") || name.ends_with(".decrypting")) {
                found.push_back(name);
            }
        }
        return found;
    }
};

} // namespace

// Each case has more files than the bound, so the peak concurrency observed must equal the bound
// exactly: reaching it shows the pool is fully used, and never exceeding it shows the limit holds.
TEST_F(FileJobs, RunsAtMostTheBoundAtOnceAndStartsInInputOrder) {
    const struct {
        int bound;
        int files;
    } cases[] = {{1, 3}, {2, 5}, {3, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bound);
        const QStringList paths = makeFiles(c.files, 3 * MiB);
        std::vector<int> started;
        std::vector<std::pair<int, int>> completions;
        int running = 0;
        int mostAtOnce = 0;
        IsolateEncryptionService::BatchCallbacks callbacks;
        // running counts files that have started but not yet reported done; because both callbacks
        // run on the owner thread, this plain int needs no locking.
        callbacks.onFileStarted = [&](int index) {
            EXPECT_TRUE(onOwnerThread());
            started.push_back(index);
            mostAtOnce = std::max(mostAtOnce, ++running);
        };
        // finished counts completions so far, whichever file produced them, so the k-th call
        // (counting from zero) reports (k+1, total); with bound 2 and 5 files the pairs run (1,5)
        // through (5,5).
        callbacks.onFileDone = [&](int finished, int total) {
            EXPECT_TRUE(onOwnerThread());
            --running;
            completions.emplace_back(finished, total);
        };
        // The cancel predicate always returns false, so every file is processed.
        const auto outcomes = finish(jobs.processFiles(
            paths, c.bound, JobKind::Encrypt, password, [] { return false; }, callbacks));

        EXPECT_EQ(mostAtOnce, c.bound);
        std::vector<int> inOrder(static_cast<std::size_t>(c.files));
        std::iota(inOrder.begin(), inOrder.end(), 0);
        EXPECT_EQ(started, inOrder);
        ASSERT_EQ(completions.size(), static_cast<std::size_t>(c.files));
        for (int k = 0; k < c.files; ++k) {
            EXPECT_EQ(completions[static_cast<std::size_t>(k)], std::make_pair(k + 1, c.files));
        }
        // Outcomes come back in input order, each naming its input and the .encrypted path beside
        // it; validatePassword confirms that each output opens with the batch password.
        ASSERT_EQ(outcomes.size(), static_cast<std::size_t>(c.files));
        for (int i = 0; i < c.files; ++i) {
            const FileOutcome& outcome = outcomes[static_cast<std::size_t>(i)];
            EXPECT_TRUE(outcome.success);
            EXPECT_EQ(outcome.inputPath, paths[i]);
            EXPECT_EQ(outcome.outputPath, paths[i] + ".encrypted");
            EXPECT_TRUE(AdvancedEncryptionService::validatePassword(
                outcome.outputPath.toStdString(), password.toStdString()));
        }
        EXPECT_TRUE(leftovers().empty());
    }
}

// The all-or-nothing form returns only output paths, in input order; all four are expected.
TEST_F(FileJobs, AllOrNothingReturnsOutputsInInputOrder) {
    const QStringList paths = makeFiles(4, 1000);
    const QStringList outputs = finish(jobs.processFilesInParallel(paths, 2, {}, JobKind::Encrypt,
                                                                   password, [] { return false; }));
    QStringList expected;
    for (const QString& path : paths) {
        expected.push_back(path + ".encrypted");
    }
    EXPECT_EQ(outputs, expected);

    // The originals are deleted so that decryption can write back to their names without meeting
    // an existing file.
    for (const QString& path : paths) {
        fs::remove(path.toStdString());
    }
    // Decrypting the containers drops the .encrypted suffix; file3's bytes are compared with data
    // regenerated from seed 3.
    const QStringList plain = finish(jobs.processFilesInParallel(outputs, 2, {}, JobKind::Decrypt,
                                                                 password, [] { return false; }));
    EXPECT_EQ(plain, paths);
    EXPECT_EQ(readFile(paths[3].toStdString()), randomData(1000, 3));

    // An empty input list yields an empty result, even when no cancel predicate is given.
    EXPECT_TRUE(
        finish(jobs.processFilesInParallel({}, 2, {}, JobKind::Encrypt, password, {})).isEmpty());
}

TEST_F(FileJobs, AWrongPasswordInTheMiddleFailsOnlyThatFile) {
    QStringList containers;
    for (const QString& path : makeFiles(5, 2000)) {
        // containers.size() is the index of the file being sealed, so only the container at index
        // 2 gets the other password.
        const std::string key =
            containers.size() == 2 ? "another password" : password.toStdString();
        containers.push_back(QString::fromStdString(
            AdvancedEncryptionService::encryptFile(path.toStdString(), {}, key)));
        fs::remove(path.toStdString());
    }
    int completions = 0;
    // The all-or-nothing run rethrows the failing file's message, yet the other four files still
    // finish: four completion callbacks fire, each reporting a total of 5, and every plaintext
    // except file2.bin is written.
    const std::string message = errorMessageOf([&] {
        (void)finish(jobs.processFilesInParallel(
            containers, 2,
            [&](int, int total) {
                ++completions;
                EXPECT_EQ(total, 5);
            },
            JobKind::Decrypt, password, [] { return false; }));
    });
    EXPECT_EQ(message, "Exception: Invalid password. Please check your password and try again.");
    EXPECT_EQ(completions, 4);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(fs::exists(dir.file("file" + std::to_string(i) + ".bin")), i != 2) << i;
    }

    // The per-file form reports the same failure in outcomes[2] instead of throwing, and the other
    // four outcomes succeed.
    const auto outcomes = finish(
        jobs.processFiles(containers, 3, JobKind::Decrypt, password, [] { return false; }, {}));
    EXPECT_FALSE(outcomes[2].success);
    EXPECT_EQ(outcomes[2].error,
              "Exception: Invalid password. Please check your password and try again.");
    EXPECT_EQ(std::count_if(outcomes.begin(), outcomes.end(), [](auto& o) { return o.success; }),
              4);
}

// A predicate that is true from the start means no file starts, every outcome carries the cancel
// message, the parallel form throws that message, and the folder still holds only the four inputs.
TEST_F(FileJobs, CancelledFromTheStartStartsNoWorker) {
    const QStringList paths = makeFiles(4, 1000);
    int started = 0;
    IsolateEncryptionService::BatchCallbacks callbacks;
    callbacks.onFileStarted = [&](int) { ++started; };
    const auto outcomes = finish(jobs.processFiles(
        paths, 2, JobKind::Encrypt, password, [] { return true; }, callbacks));
    EXPECT_EQ(started, 0);
    for (const FileOutcome& outcome : outcomes) {
        EXPECT_FALSE(outcome.success);
        EXPECT_EQ(outcome.error, "Operation cancelled by user");
    }
    EXPECT_EQ(errorMessageOf([&] {
                  (void)finish(jobs.processFilesInParallel(paths, 2, {}, JobKind::Encrypt, password,
                                                           [] { return true; }));
              }),
              "Operation cancelled by user");
    EXPECT_EQ(listFolder(dir.path()).size(), 4u) << "nothing was written";
}

// A large sparse file keeps the worker busy for many chunks, so the stop request reaches it
// mid-file.
TEST_F(FileJobs, CancellationWhileRunningStopsTheWorkerAndRemovesItsWorkingFile) {
    // Resizing an empty file creates a sparse 512 MiB file without writing its bytes.
    const std::string big = dir.file("big.bin");
    writeFile(big, Bytes{});
    fs::resize_file(big, 512 * MiB);
    const std::string container = dir.file("big.bin.encrypted");
    const std::string containerCopy = dir.file("copy.encrypted");

    // In the second pass, a container is produced and renamed, so the decrypted output would be
    // named copy; the test then asserts that copy does not exist.
    for (const bool encrypting : {true, false}) {
        SCOPED_TRACE(encrypting ? "encrypt" : "decrypt");
        if (!encrypting) {
            (void)AdvancedEncryptionService::encryptFile(big, {}, password.toStdString());
            fs::rename(container, containerCopy);
        }
        double lastProgress = 0.0;
        bool workStarted = false;
        // Reports cancellation from the moment a working file appears and stays true afterwards,
        // so the stop request lands while a worker is in the middle of the file.
        const auto isCancelled = [&] {
            workStarted = workStarted || !leftovers().empty();
            return workStarted;
        };
        const std::string message = errorMessageOf([&] {
            if (encrypting) {
                (void)finish(jobs.encryptFileInIsolate(QString::fromStdString(big), password,
                                                       isCancelled, [&](double progress) {
                                                           EXPECT_TRUE(onOwnerThread());
                                                           lastProgress = progress;
                                                       }));
            } else {
                (void)finish(jobs.decryptFileInIsolate(QString::fromStdString(containerCopy),
                                                       password, isCancelled));
            }
        });
        // After cancellation there is the cancel message, no working file and no final output;
        // when encrypting, last progress below 1.0 shows the worker stopped before reaching the
        // end.
        EXPECT_EQ(message, "Operation cancelled by user");
        EXPECT_TRUE(leftovers().empty());
        EXPECT_FALSE(fs::exists(encrypting ? container : dir.file("copy")));
        if (encrypting) {
            EXPECT_LT(lastProgress, 1.0) << "the worker must stop before the end of the file";
        }
    }
}

// Each of the three inputs already has a foreign .encrypted file, and the per-file policy list is
// Refuse, Replace, Refuse.
TEST_F(FileJobs, EachJobReplacesOrRefusesATakenOutputAsAskedAndNamesWhatItRead) {
    const QStringList paths = makeFiles(3, 1000);
    for (const QString& path : paths) {
        writeFile((path + ".encrypted").toStdString(), "a container made elsewhere");
    }
    using selvarin::engine::ExistingOutput;
    const auto outcomes = finish(jobs.processFiles(
        paths, 2, JobKind::Encrypt, password, [] { return false; }, {},
        {ExistingOutput::Refuse, ExistingOutput::Replace, ExistingOutput::Refuse}));
    ASSERT_EQ(outcomes.size(), 3u);
    // The refused files fail with a FileSystemException naming the destination, and their foreign
    // content is left byte for byte as it was.
    for (int i : {0, 2}) {
        EXPECT_FALSE(outcomes[i].success);
        EXPECT_EQ(outcomes[i].error, "FileSystemException: A file already exists at the "
                                     "destination, path = '" +
                                         paths[i] + ".encrypted'");
        EXPECT_EQ(readFile((paths[i] + ".encrypted").toStdString()),
                  Bytes(std::string_view("a container made elsewhere").begin(),
                        std::string_view("a container made elsewhere").end()));
    }
    // The replaced output is a real container, and outcome.input equals the FileIdentity of the
    // file that was read.
    ASSERT_TRUE(outcomes[1].success);
    EXPECT_TRUE(AdvancedEncryptionService::validatePassword(outcomes[1].outputPath.toStdString(),
                                                            password.toStdString()));
    EXPECT_EQ(outcomes[1].input, *selvarin::engine::FileIdentity::ofPath(paths[1].toStdString()));
    EXPECT_TRUE(leftovers().empty());

    // The same for one decryption: the plain file beside the container is left alone.
    const QString container = outcomes[1].outputPath;
    EXPECT_EQ(errorMessageOf([&] {
                  (void)finish(
                      jobs.decryptFileInIsolate(container, password, {}, ExistingOutput::Refuse));
              }).rfind("FileSystemException: A file already exists at the destination", 0),
              0u);
    // Without a policy argument, the decryption succeeds even though the plain file is present,
    // and read.input identifies the container it read.
    const auto read = finish(jobs.decryptFileInIsolate(container, password, {}));
    EXPECT_EQ(read.input, *selvarin::engine::FileIdentity::ofPath(container.toStdString()));
}
