/*
 * POSIX versions of the temporary folder, the tmpfs mount and command running. TempDir is made
 * with mkdtemp and torn down with every error ignored. TmpfsMount records why it could not mount
 * instead of throwing, so a test can check mounted() and skip. runCommand reads the shell's whole
 * standard output through popen and decodes the wait status.
 */
#include "TestFiles.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace selvarin::testing {

TempDir::TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "selvarin-test-XXXXXX").string();
    // mkdtemp fills in the XXXXXX inside the string's own buffer and creates the folder, so
    // pattern is the final path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Restore permissions a test may have taken away so the folder can be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // Only folders get owner_all back, because removing an entry needs write and search
        // permission on the folder that holds it, not on the entry itself.
        if (it->is_directory(ignored)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
    }
    std::filesystem::remove_all(m_path, ignored);
}

TmpfsMount::TmpfsMount(const std::filesystem::path& where, const std::string& options)
    : m_where(where) {
    if (::geteuid() != 0) {
        m_reason = "mounting a tmpfs needs root";
        return;
    }
    std::filesystem::create_directories(where);
    // A mount failure sets reason and leaves m_mounted false, so the destructor skips umount2.
    if (::mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        m_reason = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
        return;
    }
    m_mounted = true;
}

TmpfsMount::~TmpfsMount() {
    if (m_mounted) {
        ::umount2(m_where.c_str(), MNT_DETACH);
    }
}

void TmpfsMount::remountReadOnly() {
    // MS_REMOUNT changes the flags of the existing mount in place, and MS_RDONLY makes later
    // writes fail.
    if (::mount("tmpfs", m_where.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        throw std::runtime_error(std::string("remount failed: ") + std::strerror(errno));
    }
}

CommandResult runCommand(const std::string& command) {
    CommandResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        // When the shell cannot be started, status stays -1 and output stays empty.
        return result;
    }
    std::array<char, 4096> buffer{};
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        result.output.append(buffer.data(), got);
    }
    const int status = ::pclose(pipe);
    // pclose returns a wait status; only a normal exit gives its exit code, and a death by signal
    // gives -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace selvarin::testing
