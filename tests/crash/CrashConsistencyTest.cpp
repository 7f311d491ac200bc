// selvarin-cli killed with SIGKILL at random moments of its run, on a real (disk-backed) file
// system. Whatever the moment, the input stays byte for byte, the output name holds either
// nothing or a complete and correct file, and at most a working file is left over.
#include "ChildProcess.h"

#include "engine/format/MemoryContainer.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <sys/vfs.h>
#include <thread>

using namespace selvarin::testing;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t MiB = 1'048'576;
const std::string password = "crash test password";
const std::string cli = SELVARIN_CLI_PATH;

constexpr long tmpfsMagic = 0x01021994;

// Page-cache behaviour of tmpfs would hide nothing a kill can break, but renames and syncs on a
// disk file system are what users have, so work in the build folder when /tmp is a tmpfs.
void preferDiskBackedTemporaryFolder() {
    struct statfs info {};
    if (::statfs(fs::temp_directory_path().c_str(), &info) == 0 && info.f_type == tmpfsMagic) {
        ::setenv("TMPDIR", SELVARIN_CRASH_SCRATCH, 1);
    }
}

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

std::set<std::string> namesIn(const fs::path& folder) {
    const auto names = listFolder(folder);
    return {names.begin(), names.end()};
}

std::string logOf(const std::string& path) {
    std::error_code ignored;
    if (!fs::exists(path, ignored)) {
        return "";
    }
    const Bytes bytes = readFile(path);
    return "\nselvarin-cli said:\n" + std::string(bytes.begin(), bytes.end());
}

struct KillTally {
    int killed = 0;
    int finished = 0;
    int outputPresent = 0;
    int workingFileLeft = 0;

    std::string summary() const {
        std::ostringstream text;
        text << killed << " killed, " << finished << " finished first; output present after "
             << outputPresent << ", working file left after " << workingFileLeft;
        return text.str();
    }
};

// Kills are made in batches, each spread evenly over the run time as last measured (one kill at
// a random point of each slice, and past the end by `overrun`, a fraction of the run time, to
// catch the final steps). A round that ran to its end before its kill still checks the finished
// result, but only kills that land mid-run test the crash paths, and a busy machine makes runs
// slower or faster than any one measure. So after a batch that landed too few kills, or none
// late enough to leave an output, the run is measured again and batches go on until half the
// planned rounds were killed mid-run and one left an output, within a bound on rounds and time.
// A campaign that ran out of bounds first says so; it fails only on what the rounds found.
class KillCampaign final {
public:
    static constexpr int plannedRounds = 50;
    static constexpr int batchSize = 10;
    static constexpr int mostRounds = 3 * plannedRounds;
    static constexpr Clock::duration timeBudget = std::chrono::minutes(4);

    // killOnce(round, moment) runs one round and answers false when a check failed (the campaign
    // then ends); measure() times one uninterrupted run.
    KillCampaign(std::function<bool(int, Clock::duration)> killOnce,
                 std::function<Clock::duration()> measure, double overrun = 0.1)
        : m_killOnce(std::move(killOnce))
        , m_measure(std::move(measure))
        , m_overrun(overrun) {}

    void run(Clock::duration runTime, KillTally& tally) {
        const std::uint32_t seed = std::random_device{}();
        std::mt19937 generator(seed);
        std::uniform_real_distribution<double> within(0.0, 1.0);
        const auto started = Clock::now();
        int round = 0;
        int measures = 1;
        while (true) {
            const int killedBefore = tally.killed;
            const double span = std::chrono::duration<double>(runTime).count() * (1.0 + m_overrun);
            std::vector<Clock::duration> moments;
            for (int slice = 0; slice < batchSize; ++slice) {
                moments.push_back(std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>(span * (slice + within(generator)) / batchSize)));
            }
            std::shuffle(moments.begin(), moments.end(), generator);
            for (const Clock::duration moment : moments) {
                SCOPED_TRACE("round " + std::to_string(round) + ", kill after " +
                             std::to_string(milliseconds(moment)) + " ms, seed " +
                             std::to_string(seed));
                if (!m_killOnce(round++, moment)) {
                    return;
                }
            }
            const bool covered = tally.killed >= plannedRounds / 2 && tally.outputPresent > 0;
            if ((round >= plannedRounds && covered) || round >= mostRounds ||
                Clock::now() - started > timeBudget) {
                break;
            }
            if (tally.killed - killedBefore < batchSize / 2 || tally.outputPresent == 0) {
                runTime = m_measure();
                ++measures;
            }
        }
        std::cout << "[          ] " << tally.summary() << " in " << round << " rounds ("
                  << measures << " measures of the run, the last " << milliseconds(runTime)
                  << " ms; seed " << seed << ")\n";
        if (tally.killed < plannedRounds / 2) {
            std::cout << "[   NOTE   ] only " << tally.killed
                      << " kills landed before the end: the machine was too busy to cover the "
                         "run as planned; every round made was checked\n";
        }
        if (tally.outputPresent == 0) {
            std::cout << "[   NOTE   ] no round got as far as an output: the machine was too busy "
                         "to cover the end of the run; every round made was checked\n";
        }
    }

private:
    std::function<bool(int, Clock::duration)> m_killOnce;
    std::function<Clock::duration()> m_measure;
    double m_overrun;
};

class CrashConsistency : public ::testing::Test {
protected:
    static void SetUpTestSuite() { preferDiskBackedTemporaryFolder(); }

    TempDir dir;
    const std::string log = dir.file("cli.log");
    const fs::path work = dir.path() / "work";
    const ChildProcess::Environment environment{{"SELVARIN_PASSWORD", password}};

    void SetUp() override { fs::create_directory(work); }

    TimedRun measure(const std::vector<std::string>& arguments) {
        return runToEnd(cli, arguments, environment, log);
    }

    // Runs the command once per kill moment of a campaign. before(round) prepares the round;
    // check(killed) judges the folder afterwards and counts an output it finds.
    void killRepeatedly(const std::vector<std::string>& arguments, Clock::duration runTime,
                        const std::function<void(int)>& before,
                        const std::function<void(bool killed)>& check, KillTally& tally) {
        const auto killOnce = [&](int round, Clock::duration moment) {
            before(round);
            bool killed = false;
            {
                ChildProcess child(cli, arguments, environment, log);
                std::this_thread::sleep_for(moment);
                killed = child.kill();
            }
            killed ? ++tally.killed : ++tally.finished;
            check(killed);
            if (::testing::Test::HasFailure()) {
                ADD_FAILURE() << logOf(log);
                return false;
            }
            return true;
        };
        // A measure runs the command to its end as a round would, from a prepared folder.
        const auto remeasure = [&] {
            before(0);
            const TimedRun run = measure(arguments);
            EXPECT_EQ(run.status, 0) << logOf(log);
            return run.elapsed;
        };
        KillCampaign(killOnce, remeasure).run(runTime, tally);
    }
};

} // namespace

TEST_F(CrashConsistency, EncryptionKilledAtAnyMomentLeavesInputIntactAndNoPartialOutput) {
    const std::string input = (work / "data.bin").string();
    const std::string output = input + ".encrypted";
    const std::string working = input + ".encrypting";
    const Bytes plain = randomData(6 * MiB + 12345, 7);
    writeFile(input, plain);

    const TimedRun reference = measure({"encrypt", "--force", input});
    ASSERT_EQ(reference.status, 0) << logOf(log);
    ASSERT_EQ(selvarin::engine::MemoryContainer::open(readFile(output), password), plain);

    KillTally tally;
    killRepeatedly(
        {"encrypt", "--force", input}, reference.elapsed,
        [&](int round) {
            // Every other round starts without an output; the rest must replace the previous
            // one (complete or absent) without ever exposing a partial file. Leftover working
            // files stay, as they would after a real crash.
            if (round % 2 == 0) {
                fs::remove(output);
            }
        },
        [&](bool killed) {
            EXPECT_EQ(readFile(input), plain) << "the input changed";
            const bool present = fs::exists(output);
            if (present) {
                ++tally.outputPresent;
                EXPECT_EQ(selvarin::engine::MemoryContainer::open(readFile(output), password),
                          plain)
                    << "the output is not a complete container of the input";
            }
            if (!killed) {
                EXPECT_TRUE(present) << "a run that finished must leave its output";
                EXPECT_FALSE(fs::exists(working)) << "a run that finished left its working file";
            }
            const auto names = namesIn(work);
            tally.workingFileLeft += names.count("data.bin.encrypting");
            for (const std::string& name : names) {
                EXPECT_TRUE(name == "data.bin" || name == "data.bin.encrypted" ||
                            name == "data.bin.encrypting")
                    << "unexpected file " << name;
            }
        },
        tally);
}

TEST_F(CrashConsistency, DecryptionKilledAtAnyMomentLeavesContainerIntactAndNoPartialOutput) {
    const Bytes plain = randomData(6 * MiB + 777, 8);
    const std::string source = dir.file("source.bin");
    writeFile(source, plain);
    const std::string container = (work / "data.bin.encrypted").string();
    ASSERT_EQ(measure({"encrypt", source}).status, 0) << logOf(log);
    fs::rename(source + ".encrypted", container);
    const Bytes containerBytes = readFile(container);
    const std::string output = (work / "data.bin").string();
    const std::string working = output + ".decrypting";

    const TimedRun reference = measure({"decrypt", "--force", container});
    ASSERT_EQ(reference.status, 0) << logOf(log);
    ASSERT_EQ(readFile(output), plain);

    KillTally tally;
    killRepeatedly(
        {"decrypt", "--force", container}, reference.elapsed,
        [&](int round) {
            // Asked to, a decryption replaces an existing output; half the rounds start without
            // one.
            if (round % 2 == 0) {
                fs::remove(output);
            }
        },
        [&](bool killed) {
            EXPECT_EQ(readFile(container), containerBytes) << "the container changed";
            const bool present = fs::exists(output);
            if (present) {
                ++tally.outputPresent;
                EXPECT_EQ(readFile(output), plain) << "the output is not the complete plaintext";
            }
            if (!killed) {
                EXPECT_TRUE(present) << "a run that finished must leave its output";
                EXPECT_FALSE(fs::exists(working)) << "a run that finished left its working file";
            }
            const auto names = namesIn(work);
            tally.workingFileLeft += names.count("data.bin.decrypting");
            for (const std::string& name : names) {
                EXPECT_TRUE(name == "data.bin.encrypted" || name == "data.bin" ||
                            name == "data.bin.decrypting")
                    << "unexpected file " << name;
            }
        },
        tally);
}

namespace {

// `selvarin-cli hidden`: original path -> stored path, or nullopt when the listing fails (which
// means the preferences could not be read). Entries are the lines with a tab, on whichever output
// they arrive.
std::optional<std::map<std::string, std::string>> hiddenFiles(const std::string& environment) {
    const CommandResult result =
        runCommand(environment + " " + shellQuote(cli) + " hidden 2>&1 </dev/null");
    if (result.status != 0) {
        return std::nullopt;
    }
    std::map<std::string, std::string> registry;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        const auto tab = line.find('\t');
        if (tab != std::string::npos) {
            registry[line.substr(0, tab)] = line.substr(tab + 1);
        }
    }
    return registry;
}

bool hideIsAvailable() {
    return runCommand(shellQuote(cli) + " hide --help >/dev/null 2>&1 </dev/null").status == 0;
}

} // namespace

// Hiding moves the file into the storage folder and records it in the sealed registry in the
// preferences. After a kill at any moment the file is at its original place, or in storage with a
// registry entry that `hidden` can read; a stored file the registry does not know is lost to the
// user.
TEST_F(CrashConsistency, HidingKilledAtAnyMomentNeverLosesTheFile) {
    if (!hideIsAvailable()) {
        GTEST_SKIP() << "this selvarin-cli has no hide command";
    }
    const fs::path home = dir.path() / "home";
    const fs::path config = home / ".config";
    const fs::path storage = home / "Documents" / "secure_storage";
    const fs::path files = home / "files";
    fs::create_directories(config);
    fs::create_directories(files);
    const ChildProcess::Environment hideEnvironment{{"HOME", home.string()},
                                                    {"XDG_CONFIG_HOME", config.string()}};
    const std::string shellEnvironment =
        "HOME=" + shellQuote(home.string()) + " XDG_CONFIG_HOME=" + shellQuote(config.string());

    const auto makeFile = [&](int round) {
        const std::string path = (files / ("note-" + std::to_string(round) + ".txt")).string();
        writeFile(path, randomData(64 * 1024, static_cast<std::uint32_t>(1000 + round)));
        return path;
    };
    // The first hide also creates the registry; later ones read and rewrite it, which takes
    // longer. The kills are spread over the median of the later runs: one run alone, caught in a
    // moment of load, would place them too late or too early.
    std::vector<Clock::duration> runTimes;
    for (int warmUp = -6; warmUp < 0; ++warmUp) {
        const std::string file = makeFile(warmUp);
        const TimedRun run = runToEnd(cli, {"hide", file}, hideEnvironment, log);
        ASSERT_EQ(run.status, 0) << logOf(log);
        const auto listed = hiddenFiles(shellEnvironment);
        ASSERT_TRUE(listed && listed->count(file)) << "hide did not register the file";
        if (warmUp > -6) {
            runTimes.push_back(run.elapsed);
        }
    }
    std::sort(runTimes.begin(), runTimes.end());
    TimedRun reference;
    reference.elapsed = runTimes[runTimes.size() / 2];

    // Moving the file is the last, short step after two key derivations; the overrun past the
    // measured time makes sure some rounds get that far.
    KillTally tally;
    // One round: hide a fresh file, kill the command after moment, judge what is left.
    const auto killOnce = [&](int round, Clock::duration moment) {
        const std::string original = makeFile(round);
        const Bytes content = readFile(original);
        bool killed = false;
        {
            ChildProcess child(cli, {"hide", original}, hideEnvironment, log);
            std::this_thread::sleep_for(moment);
            killed = child.kill();
        }
        killed ? ++tally.killed : ++tally.finished;

        const auto registry = hiddenFiles(shellEnvironment);
        ASSERT_TRUE(registry) << "the preferences cannot be read after the kill" << logOf(log);
        if (fs::exists(original)) {
            if (!killed) {
                ADD_FAILURE() << "a hide that finished left the file in place";
            }
            EXPECT_EQ(readFile(original), content);
        } else {
            ++tally.outputPresent;
            const auto entry = registry->find(original);
            if (entry == registry->end()) {
                std::string stored;
                for (const std::string& name : listFolder(storage)) {
                    stored += "\n  " + name;
                }
                FAIL()
                    << "the file left its place but the registry does not know it; storage holds:"
                    << stored << logOf(log);
            }
            ASSERT_TRUE(fs::exists(entry->second)) << "the registered stored file is missing";
            EXPECT_EQ(readFile(entry->second), content);
        }
        // Every stored file must be reachable through the registry.
        std::set<std::string> registered;
        for (const auto& [from, stored] : *registry) {
            registered.insert(stored);
        }
        for (const auto& entry : fs::directory_iterator(storage)) {
            EXPECT_TRUE(registered.count(entry.path().string()))
                << entry.path() << " is in storage without a registry entry" << logOf(log);
        }
    };
    // A measure hides one more fresh file to its end.
    int measured = 0;
    const auto remeasure = [&] {
        const std::string file = makeFile(10'000 + ++measured);
        const TimedRun run = runToEnd(cli, {"hide", file}, hideEnvironment, log);
        EXPECT_EQ(run.status, 0) << logOf(log);
        return run.elapsed;
    };
    KillCampaign(
        [&](int round, Clock::duration moment) {
            killOnce(round, moment);
            return !HasFailure();
        },
        remeasure, 0.3)
        .run(reference.elapsed, tally);
}
