#pragma once

// The process's unit initialisation, made explicit: an ordered list of units, each with an
// initialisation and a finalisation step. Initialisation runs in list order, finalisation in
// the reverse order, so the registries are filled in a defined order whatever the order of
// static initialisation across files. The framework's own units come first; every later layer
// appends its units (the program's main lists them in the order the layers stand in).

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TUnitList {
public:
    using TStep = std::function<void()>;

    // A list that starts with the framework's units: its registries (editors and value lists,
    // actions, top-level classes), then the definition text check and the value-list cache.
    TUnitList();
    // Finalises whatever was initialised.
    ~TUnitList();
    TUnitList(const TUnitList &) = delete;
    TUnitList &operator=(const TUnitList &) = delete;

    // Appends a unit; initialize may be empty, finalize too.
    void Add(const QString &name, TStep initialize, TStep finalize = {});
    // Runs the initialisations in order. When one raises, the units initialised so far are
    // finalised in reverse order and the exception travels on (EAbortOp from the definition
    // check ends the program this way, before any window exists).
    void Initialize();
    // Runs the finalisations of the initialised units in reverse order, once.
    void Finalize();

    QStringList Names() const;
    int InitializedCount() const { return m_initialized; }

private:
    struct TUnit {
        QString Name;
        TStep Initialize;
        TStep Finalize;
    };
    std::vector<TUnit> m_units;
    int m_initialized = 0;
};

// The framework's unit steps, also usable alone (tests).
void InitFrameworkRegistries();
void DoneFrameworkRegistries();
void InitDefinitionText();
void DoneDefinitionText();
