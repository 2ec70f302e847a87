#pragma once

// TAdminContext: the context of the administrator's trees. To the framework's (user interface,
// root) it adds the engine session the nodes work on (its own, or one a test shares) and, when the program's start-up made it
// (StartAdministrator, config/adminstart.h), the units whose registries the nodes use and the
// routing of the engine's questions to the user. A node reaches it through its root:
// TAdminContext::Of(*this).

#include "framework/context.h"

#include <memory>

class TDbXMYRAdmin;
class TExploreObject;
class TInputReqClass;
class TSession;
class TUnitList;

class TAdminContext : public TZaVContext {
public:
    // A context with an engine session of its own, started on first use and closed when the
    // context ends.
    explicit TAdminContext(TUserInterface &ui);
    // A context on a session someone else owns and keeps beyond it.
    TAdminContext(TUserInterface &ui, TSession &session);
    // Shuts down what it started (Shutdown).
    ~TAdminContext() override;

    // The context of the tree object belongs to; an internal error for an object outside
    // the administrator's trees.
    static TAdminContext &Of(const TExploreObject &object);

    TSession &EngineSession() const { return m_session; }

    // The program's root, made with this context (a second is refused like any second root).
    TDbXMYRAdmin *CreateRoot();
    // Releases the root made by CreateRoot, if it is still there.
    void ReleaseRoot();

    // Whether the warning that MYR applications must be restarted was shown in this run.
    bool RestartWarningShown() const { return m_restartWarningShown; }
    void SetRestartWarningShown(bool shown) { m_restartWarningShown = shown; }

    // What the start-up hands over: the initialised units (finalised by Shutdown) and the
    // engine's questions routed to the user interface.
    void Adopt(std::unique_ptr<TUnitList> units);
    void RouteInputRequests();

    // Releases the root, and for a started context closes the session, finalises the units
    // and stops routing the engine's questions; once. The engine's errors on closing are
    // swallowed: nothing can be done about them at the end.
    void Shutdown() noexcept;

private:
    // Declared first: it outlives everything below that uses the session.
    std::unique_ptr<TSession> m_ownSession;
    TSession &m_session;
    TDbXMYRAdmin *m_root = nullptr;
    std::unique_ptr<TUnitList> m_units;
    std::unique_ptr<TInputReqClass> m_inputRequests;
    bool m_restartWarningShown = false;
};

// The engine session of the tree object belongs to.
TSession &EngineSession(const TExploreObject &object);
