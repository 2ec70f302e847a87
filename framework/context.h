#pragma once

// TZaVContext: what the objects of one tree share while a program runs: the user interface
// their questions go to and the root they hang from. The program's start-up makes one (the
// Databases layer's TAdminContext adds the engine session and the units of the registries);
// the root is made with it, and every object created under that root reaches it through
// TExploreObject::Context().

class TUserInterface;
class TZaVRoot;

class TZaVContext {
public:
    explicit TZaVContext(TUserInterface &ui) : m_ui(&ui) {}
    virtual ~TZaVContext();
    TZaVContext(const TZaVContext &) = delete;
    TZaVContext &operator=(const TZaVContext &) = delete;

    TUserInterface &UI() const { return *m_ui; }
    // Puts another user interface in its place (a test showing the real dialogs) and returns
    // the one before.
    TUserInterface &SetUI(TUserInterface &ui);
    // The root made with this context while it exists, else null.
    TZaVRoot *Root() const { return m_root; }

private:
    friend class TZaVRoot;

    TUserInterface *m_ui;
    TZaVRoot *m_root = nullptr;
};
