#pragma once

// The start-up the program, myrcfg and the benchmarks share: one context for the run.

#include "databases/admincontext.h"

#include <memory>

class TUserInterface;

// Initialises the units of every layer up to the Configuration tree in their order (the
// framework's registries, the Databases and Configuration trees, the alias classes) and routes
// the engine's questions to ui. Returns the context of ui, with an engine session of its own;
// the caller makes the root with CreateRoot. Ending the context releases the root, closes the
// session and finalises the units. A unit that fails to initialise raises, with nothing left initialised.
std::unique_ptr<TAdminContext> StartAdministrator(TUserInterface &ui);
