/*
 * Checks the path-text helpers and the file-system validator against real files made under a
 * temporary folder, with containers produced by AdvancedEncryptionService::encryptFile so that the
 * validator sees genuine encrypted output. validateFile reports one path's errors and warnings;
 * validateFilesForEncryption and validateFilesForDecryption do the same for a batch;
 * validateEncryptedFile answers whether one file is a container. Each issue carries a type, a
 * severity and a message, and the tests mostly compare the messages, flattened in order by a
 * helper. Long paths are built to an exact length, and large files are made sparse so that no disk
 * space is used.
 */
#include "engine/files/FileSystemValidator.h"
#include "engine/base/PathText.h"
#include "engine/format/AdvancedEncryptionService.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace selvarin::engine;
using namespace selvarin::testing;
namespace fs = std::filesystem;
using Type = ValidationIssueType;

namespace {

// Keeps the issues' order, so a comparison with an expected vector also checks the order the
// validator reports them in.
std::vector<std::string> messages(const std::vector<ValidationIssue>& issues) {
    std::vector<std::string> texts;
    for (const auto& issue : issues) {
        texts.push_back(issue.message);
    }
    return texts;
}

#ifndef _WIN32
// A folder chain under base whose full path with a file name of nameLength is exactly
// pathLength characters long.
std::string pathOfLength(const fs::path& base, std::size_t pathLength, std::size_t nameLength) {
    fs::path folder = base;
    // Adds 100-character folders, 101 characters each with the separator, while one more still
    // leaves room for the separator and the name. Precondition: pathLength is at least the base
    // length plus 1 plus nameLength.
    while (folder.string().size() + 1 + nameLength + 101 <= pathLength) {
        folder /= std::string(100, 'd');
    }
    // The remainder, always below 101, becomes one last folder of rest - 1 characters plus its
    // separator. Example: a base of 30 with 260 and a name of 20 grows to 131 and 232 characters,
    // leaves rest = 7, adds 6 'e's to reach 239, and 239 + 1 + 20 = 260.
    const std::size_t rest = pathLength - folder.string().size() - 1 - nameLength;
    if (rest > 0) {
        folder /= std::string(rest - 1, 'e');
    }
    fs::create_directories(folder);
    return (folder / std::string(nameLength, 'n')).string();
}
#endif

} // namespace

// fileNameOf takes what follows the last slash, and gives an empty name when the path ends in one;
// utf16Length counts UTF-16 code units, not bytes or code points.
TEST(PathText, NamesAndUtf16Lengths) {
    EXPECT_EQ(fileNameOf("/a/b/c.txt"), "c.txt");
    EXPECT_EQ(fileNameOf("c.txt"), "c.txt");
    EXPECT_EQ(fileNameOf("/a/b/"), "");
    EXPECT_EQ(utf16Length("abc"), 3u);
    EXPECT_EQ(utf16Length("\xC3\xA9"), 1u);              // é
    EXPECT_EQ(utf16Length("\xE2\x82\xAC"), 1u);          // €
    EXPECT_EQ(utf16Length("\xF0\x9F\x94\x92"), 2u);      // a lock emoji: a surrogate pair
    EXPECT_EQ(utf16Length("\xFF\xC3"), 2u);              // invalid bytes count one each
    EXPECT_EQ(utf16Length(std::string(256, 'n')), 256u); // a name over the limit
}

// Paths over 260 characters, files of more than 4 GiB and symbolic links are made by the test
// through POSIX calls: on Windows its narrow paths stop at 260 characters, a file that size would
// take the disk space, and Wine makes no links.
#ifndef _WIN32
TEST(FileSystemValidator, LimitsAtTheirBoundaries) {
    TempDir dir;
    // Each case pairs a path of exact length with the warnings expected for it; none of them may
    // be an error.
    const struct {
        std::string name;
        std::string path;
        std::vector<std::string> warnings;
    } cases[] = {
        {"path of 260", pathOfLength(dir.path() / "p260", 260, 20), {}},
        {"path of 261",
         pathOfLength(dir.path() / "p261", 261, 20),
         {"Path length exceeds 260 characters: 261"}},
        {"name of 255",
         pathOfLength(dir.path() / "n255", 300, 255),
         {"Path length exceeds 260 characters: 300"}},
    };
    // The 255-character name in a 300-character path draws only the path-length warning, so a name
    // of that length raises nothing of its own.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(c.path, std::string("x"));
        const ValidationResult result = FileSystemValidator::validateFile(c.path);
        EXPECT_FALSE(result.hasErrors());
        EXPECT_EQ(messages(result.warnings), c.warnings);
    }
}

TEST(FileSystemValidator, SizeLimitOnSparseFiles) {
    TempDir dir;
    const struct {
        unsigned long long size;
        std::vector<std::string> warnings;
    } cases[] = {
        {4'294'967'295ULL, {}},
        {4'294'967'296ULL, {"File size exceeds 4GB limit: 4.00GB"}},
        {5'905'580'032ULL, {"File size exceeds 4GB limit: 5.50GB"}},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file("sparse");
        // The same name is reused for every case, emptied first and then grown to the size with
        // resize_file.
        writeFile(path, Bytes{});
        fs::resize_file(path, c.size);
        const ValidationResult result = FileSystemValidator::validateFile(path);
        EXPECT_EQ(messages(result.warnings), c.warnings) << c.size;
        if (!result.warnings.empty()) {
            EXPECT_EQ(result.warnings[0].type, Type::fileSizeLimit);
            EXPECT_EQ(result.warnings[0].severity, ValidationSeverity::warning);
        }
    }
}

#endif

TEST(FileSystemValidator, FindsFilesWithNamesBeyondAscii) {
    TempDir dir;
    const std::string plain = dir.path().string() + "/r\xC3\xA9sum\xC3\xA9 \xF0\x9F\x94\x92.txt";
    // u8path makes the UTF-8 bytes of the name be read as UTF-8 whatever the platform's narrow
    // encoding.
    std::ofstream(fs::u8path(plain)) << "hello";
    const ValidationResult result = FileSystemValidator::validateFile(plain);
    EXPECT_TRUE(messages(result.errors).empty()) << messages(result.errors)[0];
    EXPECT_FALSE(result.hasWarnings());
    const auto forEncryption = FileSystemValidator::validateFilesForEncryption({plain});
    EXPECT_FALSE(forEncryption.hasErrors());
    EXPECT_FALSE(forEncryption.hasWarnings()) << "not yet a container";

    const std::string container = AdvancedEncryptionService::encryptFile(plain, {}, "pw");
    const auto forDecryption = FileSystemValidator::validateFilesForDecryption({container});
    EXPECT_FALSE(forDecryption.hasErrors()) << messages(forDecryption.errors)[0];
    EXPECT_TRUE(FileSystemValidator::validateEncryptedFile(container).isEncrypted);
}

TEST(FileSystemValidator, BatchesForEncryptionAndDecryption) {
    TempDir dir;
    const std::string plain = dir.file("plain.txt");
    writeFile(plain, std::string("hello"));
    const std::string container = AdvancedEncryptionService::encryptFile(plain, {}, "pw");
    const std::string missing = dir.file("missing.txt");

    // An empty batch yields no issue at all.
    const ValidationResult empty = FileSystemValidator::validateFilesForEncryption({});
    EXPECT_FALSE(empty.hasErrors());
    EXPECT_FALSE(empty.hasWarnings());

    // The container is listed twice and draws two warnings, so duplicates in a batch are each
    // reported rather than merged.
    const auto forEncryption =
        FileSystemValidator::validateFilesForEncryption({missing, plain, container, container});
    EXPECT_EQ(messages(forEncryption.errors),
              std::vector<std::string>{"File does not exist: " + missing});
    EXPECT_EQ(messages(forEncryption.warnings),
              std::vector<std::string>(2, "File is already encrypted (Binary Format)"));
    EXPECT_EQ(forEncryption.warnings[0].type, Type::alreadyEncrypted);

    const auto forDecryption =
        FileSystemValidator::validateFilesForDecryption({missing, plain, container});
    // Errors come in the order of the input paths; the first two also have their types checked.
    EXPECT_EQ(messages(forDecryption.errors),
              (std::vector<std::string>{"File does not exist: " + missing,
                                        "File is not encrypted and cannot be decrypted",
                                        "File is not encrypted and cannot be decrypted"}));
    EXPECT_EQ(forDecryption.errors[0].type, Type::fileNotFound);
    EXPECT_EQ(forDecryption.errors[1].type, Type::notEncrypted);
    EXPECT_FALSE(forDecryption.hasWarnings());
}

TEST(FileSystemValidator, ContainerCheckAnswers) {
    TempDir dir;
    const std::string plain = dir.file("plain.txt");
    writeFile(plain, std::string("hello"));
    const std::string container = AdvancedEncryptionService::encryptFile(plain, {}, "pw");
    fs::create_directory(dir.file("folder"));

    const auto ofContainer = FileSystemValidator::validateEncryptedFile(container);
    EXPECT_TRUE(ofContainer.isEncrypted);
    EXPECT_EQ(ofContainer.format, "Binary Format");
    EXPECT_TRUE(ofContainer.isValid);
    const auto ofPlain = FileSystemValidator::validateEncryptedFile(plain);
    EXPECT_FALSE(ofPlain.isEncrypted);
    EXPECT_TRUE(ofPlain.isValid);
    EXPECT_FALSE(ofPlain.format.has_value());
    // A folder gets the same answer as a missing path, so only a regular file can count as
    // present.
    for (const std::string& absent : {dir.file("missing"), dir.file("folder")}) {
        const auto answer = FileSystemValidator::validateEncryptedFile(absent);
        EXPECT_FALSE(answer.isEncrypted);
        EXPECT_FALSE(answer.isValid);
        EXPECT_EQ(answer.error, "File does not exist");
    }
}

#ifndef _WIN32
TEST(FileSystemValidator, AFailedCheckBecomesAnUnknownError) {
    TempDir dir;
    // Two links pointing at each other: examining either fails, for root too.
    fs::create_symlink(dir.file("b"), dir.file("a"));
    fs::create_symlink(dir.file("a"), dir.file("b"));
    const auto result = FileSystemValidator::validateFile(dir.file("a"));
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_EQ(result.errors[0].type, Type::unknown);
    // The failure's own text is kept after the prefix, which begins with the exception's kind.
    EXPECT_EQ(result.errors[0].message.rfind("Error validating file: FileSystemException: ", 0), 0u)
        << result.errors[0].message;
    const auto container = FileSystemValidator::validateEncryptedFile(dir.file("a"));
    EXPECT_FALSE(container.isValid);
    // validateEncryptedFile reports the same failure through its optional error text and marks the
    // file as not valid.
    EXPECT_EQ(container.error->rfind("Error validating file: ", 0), 0u);
}
#endif
