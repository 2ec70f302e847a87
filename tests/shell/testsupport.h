#pragma once

// Hermetic surroundings for the loader and session tests: a temporary directory, a current
// directory and a machine hive of their own.

#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace myr::test {

inline std::string FakeDir(const char *variant)
{
    return std::string(MYR_SHELL_FAKES) + "/" + variant;
}

// Makes `path` the current directory for the life of the object.
class ScopedCwd {
public:
    explicit ScopedCwd(const std::string &path) : m_previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(path);
    }
    ~ScopedCwd() { std::filesystem::current_path(m_previous); }

private:
    std::filesystem::path m_previous;
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const std::string &value) : m_name(name)
    {
        if (const char *old = std::getenv(name))
            m_old = old;
        else
            m_hadNone = true;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (m_hadNone)
            unsetenv(m_name.c_str());
        else
            setenv(m_name.c_str(), m_old.c_str(), 1);
    }

private:
    std::string m_name;
    std::string m_old;
    bool m_hadNone = false;
};

// A machine hive in a temporary directory (MYR_SYSTEM_REGISTRY), with "DLLPATH" and
// "CONFIGFILE01" under the engine's key when given.
class MachineHive {
public:
    explicit MachineHive(const std::string &directory, const std::string *dllPath = nullptr,
                         const std::string *configFile = nullptr)
        : m_path(directory + "/system.reg"), m_env("MYR_SYSTEM_REGISTRY", m_path)
    {
        std::ofstream out(m_path);
        out << "Windows Registry Editor Version 5.00\n\n"
            << "[HKEY_LOCAL_MACHINE\\Software\\Tarvex\\Database Engine]\n";
        if (dllPath)
            out << "\"DLLPATH\"=\"" << *dllPath << "\"\n";
        if (configFile)
            out << "\"CONFIGFILE01\"=\"" << *configFile << "\"\n";
        out << "\n";
    }
    const std::string &Path() const { return m_path; }

private:
    std::string m_path;
    ScopedEnv m_env;
};

inline void CopyInto(const std::string &file, const std::string &directory)
{
    std::filesystem::copy_file(file,
                               directory + "/" + std::filesystem::path(file).filename().string(),
                               std::filesystem::copy_options::overwrite_existing);
}

}  // namespace myr::test
