#pragma once

// The tests' shared engine session: one per test process, created on first use and never
// destroyed (the engine library's own statics may be gone by then). The program itself has no
// such session: its context owns one.

#include "shell/session.h"

inline TSession &Session()
{
    static auto *session = new TSession;
    return *session;
}

// Closes the shared session, which ends the engine (LibLdrExitEngine) until the next use.
inline void CloseDefaultSession()
{
    Session().Close();
}
