// dbservers_ctl clean KEY: stops the database servers a test program's cases shared under
// KEY (the value of MYR_DBSERVERS) and removes their folder. Each test program that uses
// servers runs it before its first case, to remove what a killed run left, and after its last.
#include "tests/support/dbservers.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc != 3 || std::strcmp(argv[1], "clean") != 0) {
        std::fprintf(stderr, "usage: %s clean KEY\n", argv[0]);
        return 2;
    }
    const std::string problem = myr::test::CleanSharedInstance(argv[2]);
    if (!problem.empty()) {
        std::fprintf(stderr, "%s", problem.c_str());
        return 1;
    }
    return 0;
}
