#pragma once

// TEngineCallback: a callback of the engine (such as the input request, type 3) registered
// on a session for the lifetime of the object.

#include "velko.h"

#include <cstdint>
#include <functional>

class TSession;

class TEngineCallback {
public:
    // Returns the engine's callback answer (cbrUSEDEF, cbrCHKINPUT); `buffer` is the record
    // the engine filled. An exception thrown by the handler answers cbrUSEDEF.
    using Handler = std::function<uint16_t(void *buffer)>;

    // Registers on the session level; `buffer` of `size` bytes stays the caller's and must
    // outlive the object.
    TEngineCallback(TSession &session, uint16_t type, void *buffer, uint16_t size, Handler handler);
    // Unregisters while the session is still active.
    ~TEngineCallback();
    TEngineCallback(const TEngineCallback &) = delete;
    TEngineCallback &operator=(const TEngineCallback &) = delete;

    uint16_t Type() const { return m_type; }

private:
    static uint16_t Dispatch(uint16_t type, uintptr_t self, void *buffer);

    TSession &m_session;
    hDBISes m_sessionHandle;
    uint16_t m_type;
    Handler m_handler;
};
