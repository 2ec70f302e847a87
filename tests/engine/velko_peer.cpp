// A second engine application for the tests: velko_peer LIBRARY CFGFILE COMMAND [ARGS].
//   hold            initialise, print "ready", wait until stdin closes, exit the engine
//   crash           initialise, print "ready", then die by SIGKILL without exiting the engine
//   addsave NAME    initialise, add persistent STANDARD alias NAME, save the file, exit
//   addready NAME   as addsave, but print "ready" after adding and save once stdin closes
//   addloop PREFIX COUNT OUT
//                   print "ready", wait until stdin closes, then COUNT times: initialise afresh,
//                   add alias PREFIX<i>, save, exit the engine; OUT gets the name of every save
//                   that succeeded, one per line (a refused save is no failure)
//   saveloop NAME [PAUSE]
//                   initialise, add alias NAME, print "ready", then change and save it forever,
//                   PAUSE milliseconds apart (none when left out)
// Exit status 0 on success, the failing result's low byte + 10 otherwise.
#include "velko.h"

#include "platform/libload.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 4)
        return 2;
    void *lib = myr::LoadModule(argv[1]);
    if (!lib)
        return 3;
#define PEER_BIND(ord, name, params, args)                                                         \
    [[maybe_unused]] auto name =                                                                   \
        reinterpret_cast<DBIResult(*) params>(myr::ProcByOrdinal(lib, ord));
    VELKO_ENTRY_POINTS(PEER_BIND)
#undef PEER_BIND
    DBIEnv env{};
    std::snprintf(env.szIniFile, sizeof env.szIniFile, "%s", argv[2]);
    if (DBIResult rc = DbiInitFn(400, &env))
        return 10 + (rc & 0xFF);
    const std::string command = argv[3];
    if (command == "hold" || command == "crash") {
        std::fputs("ready", stdout);
        std::fflush(stdout);
        if (command == "crash")
            raise(SIGKILL);
        char c;
        while (read(0, &c, 1) > 0) {
        }
    } else if (command == "addloop" && argc > 6) {
        std::fputs("ready", stdout);
        std::fflush(stdout);
        char c;
        while (read(0, &c, 1) > 0) {
        }
        FILE *out = std::fopen(argv[6], "w");
        if (!out || DbiExit())
            return 4;
        for (int i = 0; i < std::atoi(argv[5]); ++i) {
            if (DBIResult rc = DbiInitFn(400, &env))
                return 10 + (rc & 0xFF);
            const std::string name = argv[4] + std::to_string(i);
            if (DBIResult rc = DbiAddAlias(nullptr, name.c_str(), "STANDARD", "PATH=/tmp"))
                return 10 + (rc & 0xFF);
            const DBIResult rc = DbiSaveCfg(nullptr);
            if (rc == DBIERR_NONE)
                std::fprintf(out, "%s\n", name.c_str());
            else if (rc != DBIERR_CFGCHANGED)
                return 10 + (rc & 0xFF);
            if (DBIResult ended = DbiExit())
                return 10 + (ended & 0xFF);
        }
        std::fclose(out);
        return 0;
    } else if ((command == "addsave" || command == "addready") && argc > 4) {
        if (DBIResult rc = DbiAddAlias(nullptr, argv[4], "STANDARD", "PATH=/tmp"))
            return 10 + (rc & 0xFF);
        if (command == "addready") {
            std::fputs("ready", stdout);
            std::fflush(stdout);
            char c;
            while (read(0, &c, 1) > 0) {
            }
        }
        if (DBIResult rc = DbiSaveCfg(nullptr))
            return 10 + (rc & 0xFF);
    } else if (command == "saveloop" && argc > 4) {
        const useconds_t pause = argc > 5 ? useconds_t(std::atoi(argv[5])) : 0;
        if (DBIResult rc = DbiAddAlias(nullptr, argv[4], "STANDARD", "PATH=/tmp"))
            return 10 + (rc & 0xFF);
        std::fputs("ready", stdout);
        std::fflush(stdout);
        for (unsigned i = 0;; ++i) {
            const std::string path = "PATH=/tmp/" + std::to_string(i);
            if (DBIResult rc = DbiModifyAlias(nullptr, argv[4], path.c_str()))
                return 10 + (rc & 0xFF);
            if (DBIResult rc = DbiSaveCfg(nullptr))
                return 10 + (rc & 0xFF);
            if (pause > 0)
                usleep(pause * 1000);
        }
    } else {
        return 2;
    }
    if (DBIResult rc = DbiExit())
        return 10 + (rc & 0xFF);
    myr::FreeModule(lib);
    return 0;
}
