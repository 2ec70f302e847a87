// Defaults every test executable carries, so that a test runs the same whether ctest, a
// debugger or a shell starts it: the sanitizers' options and suppressions, and the offscreen
// platform for Qt.
#include "leaksuppressions.h"

#include <cstdlib>

extern "C" {

const char *__asan_default_options()
{
    return "detect_leaks=1:detect_odr_violation=0";
}

const char *__tsan_default_options()
{
    return "halt_on_error=1:second_deadlock_stack=1";
}

const char *__ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

// Allocations that third-party libraries keep for the life of the process.
const char *__lsan_default_suppressions()
{
    return myr::test::kLeakSuppressions;
}

}  // extern "C"

namespace {

const bool kOffscreen = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return true;
}();

}  // namespace
