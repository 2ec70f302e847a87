// A temporary directory for one test, and registry hives inside it through the environment.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace myr::test {

class TempDir {
public:
    TempDir()
    {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "myr-platform-XXXXXX").string();
        // mkdtemp rewrites the trailing XXXXXX of the buffer in place, so the path is read back
        // from tmpl. A test cannot run without its directory, so a failure aborts.
        if (!mkdtemp(tmpl.data()))
            std::abort();
        m_path = tmpl;
    }
    ~TempDir()
    {
        std::error_code ec;
        // Adds owner rights back so remove_all can enter directories a test made unreadable. The
        // error_code overloads keep the destructor from throwing.
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    // Only joins the path: neither the file nor its parent directories are created.
    std::string File(const std::string &name) const { return (m_path / name).string(); }
    const std::filesystem::path &Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

inline std::string ReadFileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Points both hives into a temporary directory for the life of the object.
class TempHives {
public:
    TempHives()
    {
        // Overwrite flag 1 replaces any earlier value, and the destructor unsets both variables
        // rather than restoring them.
        setenv("MYR_SYSTEM_REGISTRY", MachineFile().c_str(), 1);
        setenv("MYR_USER_REGISTRY", UserFile().c_str(), 1);
    }
    ~TempHives()
    {
        unsetenv("MYR_SYSTEM_REGISTRY");
        unsetenv("MYR_USER_REGISTRY");
    }
    // The etc and home subdirectories are not created here.
    std::string MachineFile() const { return dir.File("etc/system.reg"); }
    std::string UserFile() const { return dir.File("home/user.reg"); }

    TempDir dir;
};

}  // namespace myr::test
