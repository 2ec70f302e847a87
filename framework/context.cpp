/*
 * Swaps the context's user interface, returning the one it replaced.
 */
#include "framework/context.h"

TZaVContext::~TZaVContext() = default;

TUserInterface &TZaVContext::SetUI(TUserInterface &ui)
{
    TUserInterface &previous = *m_ui;
    m_ui = &ui;
    return previous;
}
