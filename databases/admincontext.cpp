/*
 * Implements the administrator's context, which holds the engine session (its own or a borrowed
 * one), the root it creates, the adopted units and the input-request router. Shutdown, which the
 * destructor runs, releases the root first. Then, only when units were adopted, it closes the
 * session, finalises the units and drops the router, in that order. Of finds the context from any
 * tree object by casting that object's framework context.
 */
#include "databases/admincontext.h"

#include "databases/inputreq.h"
#include "framework/errors.h"
#include "framework/exploreobject.h"
#include "framework/startup.h"
#include "framework/zavroot.h"
#include "shell/session.h"

#include <utility>

// m_ownSession is declared before m_session, so it is built first and the reference binds to the
// session just made.
TAdminContext::TAdminContext(TUserInterface &ui)
    : TZaVContext(ui), m_ownSession(std::make_unique<TSession>()), m_session(*m_ownSession)
{
}

TAdminContext::TAdminContext(TUserInterface &ui, TSession &session)
    : TZaVContext(ui), m_session(session)
{
}

TAdminContext::~TAdminContext()
{
    Shutdown();
}

TAdminContext &TAdminContext::Of(const TExploreObject &object)
{
    auto *context = dynamic_cast<TAdminContext *>(&object.Context());
    if (!context)
        RaiseInternalError(
            QStringLiteral("%1 is outside the administrator's trees").arg(object.Name()));
    return *context;
}

TDbXMYRAdmin *TAdminContext::CreateRoot()
{
    m_root = TExploreObject::New<TDbXMYRAdmin>(nullptr, this);
    return m_root;
}

void TAdminContext::ReleaseRoot()
{
    // Only while it is still this context's root: whoever released it before has ended it.
    TDbXMYRAdmin *root = std::exchange(m_root, nullptr);
    // m_root is already cleared, so a second call, such as the destructor's after an explicit
    // Shutdown, finds nothing to release.
    if (root && Root() == root && !root->Disposed())
        root->Release();
}

void TAdminContext::Adopt(std::unique_ptr<TUnitList> units)
{
    m_units = std::move(units);
}

void TAdminContext::RouteInputRequests()
{
    m_inputRequests = std::make_unique<TInputReqClass>(m_session, UI());
}

void TAdminContext::Shutdown() noexcept
{
    try {
        ReleaseRoot();
    } catch (...) {
    }
    // Without adopted units the session is left open and the router stays.
    if (!m_units)
        return;
    try {
        m_session.Close();
    } catch (...) {
    }
    m_units->Finalize();
    m_units.reset();
    m_inputRequests.reset();
}

TSession &EngineSession(const TExploreObject &object)
{
    return TAdminContext::Of(object).EngineSession();
}
