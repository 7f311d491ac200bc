// Containers are the same bytes on every system: ones sealed on Linux with OpenSSL (kept in
// fixtures/) open through whichever backend this build has, and, when a folder is named in
// SELVARIN_CONTAINER_EXCHANGE, containers sealed by a build for another system open here too.
#include "engine/base/EngineError.h"
#include "engine/format/AdvancedEncryptionService.h"
#include "engine/format/MemoryContainer.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace selvarin::engine;
using namespace selvarin::testing;
namespace fs = std::filesystem;

namespace {

const std::string password = "fixture pässword";

#ifdef _WIN32
const std::string thisSystem = "windows";
#else
const std::string thisSystem = "linux";
#endif

Bytes sealedText(const std::string& system) {
    const std::string text = "Selvarin container fixture: sealed on " + system + ".\n";
    return Bytes(text.begin(), text.end());
}

} // namespace

TEST(ContainerFixture, ContainersSealedOnLinuxOpen) {
    const std::string text = "Selvarin container fixture: sealed on Linux with OpenSSL.\n";
    for (const char* number : {"1", "2"}) {
        const std::string version = number;
        const std::string name = "linux-v" + version + ".txt.encrypted";
        SCOPED_TRACE(name);
        TempDir dir;
        const std::string container = dir.file(name);
        writeFile(container, readFile(std::string(SELVARIN_TEST_FIXTURES) + "/" + name));
        EXPECT_EQ(AdvancedEncryptionService::decryptFile(container, {}, password),
                  dir.file("linux-v" + version + ".txt"));
        EXPECT_EQ(readFile(dir.file("linux-v" + version + ".txt")),
                  Bytes(text.begin(), text.end()));
        EXPECT_THROW((void)MemoryContainer::open(readFile(container), "fixture password"),
                     GeneralError)
            << "the password is taken byte for byte, umlaut included";
    }
}

TEST(ContainerFixture, ContainersSealedByAnotherSystemOpen) {
    const char* exchange = std::getenv("SELVARIN_CONTAINER_EXCHANGE");
    if (exchange == nullptr) {
        GTEST_SKIP() << "no exchange folder named in SELVARIN_CONTAINER_EXCHANGE";
    }
    const fs::path folder = fs::u8path(exchange);
    fs::create_directories(folder);
    const Bytes ours = MemoryContainer::seal(sealedText(thisSystem), password);
    writeFile((folder / ("sealed-on-" + thisSystem + ".encrypted")).string(), ours);

    int opened = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        const std::string prefix = "sealed-on-";
        const std::string suffix = ".encrypted";
        if (!name.starts_with(prefix) || !name.ends_with(suffix)) {
            continue;
        }
        const std::string system =
            name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        SCOPED_TRACE(system);
        EXPECT_EQ(MemoryContainer::open(readFile(entry.path().string()), password),
                  sealedText(system));
        opened += system == thisSystem ? 0 : 1;
    }
    if (std::getenv("SELVARIN_CONTAINER_EXCHANGE_REQUIRED") != nullptr) {
        EXPECT_GE(opened, 1) << "no container of another system in " << exchange;
    }
}
