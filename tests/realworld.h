#pragma once

// The published real-world files (tnsnames.ora, sql.ini, odbc.ini, odbcinst.ini, .reg exports)
// that every reader of those formats is tried on. They are not part of the project: they are
// found through MYR_REALWORLD_DATA, by default the folder beside the project's checkout, and a
// test that needs them skips when they are absent.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace myr::test {

// The corpus folder, or "" when it does not exist.
inline std::string RealWorldDir()
{
    const char *env = std::getenv("MYR_REALWORLD_DATA");
    std::string dir = env && *env ? env : MYR_DEFAULT_REALWORLD_DIR;
    struct stat st {};
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? dir : std::string();
}

}  // namespace myr::test

// Declares `dir` as the corpus subfolder sub (with a trailing "/"), or skips the test with a
// message naming the variable that points at the corpus.
#define MYR_REALWORLD_DIR_OR_SKIP(dir, sub)                                                        \
    const std::string dir##Root = ::myr::test::RealWorldDir();                                     \
    if (dir##Root.empty())                                                                         \
        GTEST_SKIP() << "real-world files not found: set MYR_REALWORLD_DATA to the folder that "   \
                        "holds reg/, odbc_ini/, odbcinst_ini/, tnsnames/ and sql_ini/ (default "   \
                     << MYR_DEFAULT_REALWORLD_DIR << ")";                                          \
    const std::string dir = dir##Root + "/" + (sub) + "/"
