#pragma once

// Points the definition text manager at test locations for a scope and restores the program's
// own afterwards; the process-wide manager is freed on both ends so each side loads afresh.

#include "framework/mdmanager.h"

class TDefinitionScope {
public:
    explicit TDefinitionScope(const TDefinitionLocations &where)
        : m_previous(SetDefinitionLocations(where))
    {
        FreeManager();
    }
    ~TDefinitionScope()
    {
        SetDefinitionLocations(m_previous);
        FreeManager();
    }
    TDefinitionScope(const TDefinitionScope &) = delete;
    TDefinitionScope &operator=(const TDefinitionScope &) = delete;

private:
    TDefinitionLocations m_previous;
};
