#include "shell/enginecallback.h"

#include "shell/dbengineerror.h"
#include "shell/enginetable.h"
#include "shell/session.h"

TEngineCallback::TEngineCallback(TSession &session, uint16_t type, void *buffer, uint16_t size,
                                 Handler handler)
    : m_session(session), m_sessionHandle(session.Handle()), m_type(type),
      m_handler(std::move(handler))
{
    DbiCheck(myr::dbi::DbiRegisterCallBack(m_sessionHandle, type, reinterpret_cast<uintptr_t>(this),
                                           size, buffer, &TEngineCallback::Dispatch));
}

TEngineCallback::~TEngineCallback()
{
    // Only the same engine session: after a restart of the engine the registration is gone.
    if (m_session.Active() && m_session.Handle() == m_sessionHandle)
        myr::dbi::DbiRegisterCallBack(m_sessionHandle, m_type, 0, 0, nullptr, nullptr);
}

uint16_t TEngineCallback::Dispatch(uint16_t, uintptr_t self, void *buffer)
{
    // No exception may cross into the engine.
    try {
        return reinterpret_cast<TEngineCallback *>(self)->m_handler(buffer);
    } catch (...) {
        return cbrUSEDEF;
    }
}
