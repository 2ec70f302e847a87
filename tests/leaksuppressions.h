// Allocations that third-party libraries and the C library keep for the life of the process,
// in the form LeakSanitizer reads: compiled into every test executable (testdefaults.cpp) and
// written to a file for the programs the tests start (myrcfg, myradmin).
#pragma once

namespace myr::test {

// _dlerror_run: the C library's per-thread dlerror text, kept until the thread ends; a driver
// thread still running at exit shows it as lost.
inline constexpr char kLeakSuppressions[] = "leak:libodbc.so\n"
                                            "leak:libodbcinst.so\n"
                                            "leak:libsqlite3odbc\n"
                                            "leak:psqlodbc\n"
                                            "leak:libmaodbc\n"
                                            "leak:libcrypto\n"
                                            "leak:libfontconfig\n"
                                            "leak:_dlerror_run\n";

}  // namespace myr::test
