/*
 * Defines the framework's two unit steps and TUnitList, which runs unit steps in order. Each Init
 * step calls registry or singleton accessors in a fixed order, and its Done step frees them in the
 * reverse order. Initialize and Finalize share m_initialized, the count of units started. Because
 * of that, units added after an Initialize start on the next call, and Finalize, which the
 * destructor also calls, runs each unit's finalisation once.
 */
#include "framework/startup.h"

#include "framework/actions.h"
#include "framework/mdmanager.h"
#include "framework/propertyeditor.h"
#include "framework/valuelistcache.h"
#include "framework/zavroot.h"

void InitFrameworkRegistries()
{
    TERegisteredPE::Registrations();
    TERegisteredActions::Instance();
    TopLevelClasses();
}

void DoneFrameworkRegistries()
{
    // The reverse of the order used by InitFrameworkRegistries.
    FreeTopLevelClasses();
    TERegisteredActions::Free();
    TERegisteredPE::FreeRegistrations();
}

void InitDefinitionText()
{
    CheckDefinitionVersion();
    TValueListCache::Instance();
}

void DoneDefinitionText()
{
    TValueListCache::Free();
    FreeManager();
}

TUnitList::TUnitList()
{
    Add(QStringLiteral("framework registries"), InitFrameworkRegistries, DoneFrameworkRegistries);
    Add(QStringLiteral("definition text"), InitDefinitionText, DoneDefinitionText);
}

TUnitList::~TUnitList()
{
    Finalize();
}

void TUnitList::Add(const QString &name, TStep initialize, TStep finalize)
{
    m_units.push_back({name, std::move(initialize), std::move(finalize)});
}

void TUnitList::Initialize()
{
    // m_initialized is both the loop index and the count, so calling again after success starts
    // only units appended since.
    while (m_initialized < int(m_units.size())) {
        const TUnit &unit = m_units[m_initialized];
        try {
            if (unit.Initialize)
                unit.Initialize();
        } catch (...) {
            // The failing unit counts as initialised: it may have half-filled its registry.
            ++m_initialized;
            Finalize();
            throw;
        }
        ++m_initialized;
    }
}

void TUnitList::Finalize()
{
    while (m_initialized > 0) {
        // The pre-decrement gives reverse order: with 2 units started, index 1 runs, then index 0.
        // Once at 0, a further call does nothing.
        const TUnit &unit = m_units[--m_initialized];
        if (unit.Finalize)
            unit.Finalize();
    }
}

QStringList TUnitList::Names() const
{
    QStringList names;
    for (const TUnit &unit : m_units)
        names << unit.Name;
    return names;
}
