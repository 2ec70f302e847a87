#pragma once

// The application's error handler: every slot that calls into the core hands what it catches
// here. Engine errors go to the engine error dialog once it is installed (otherwise a box with
// their whole error stack), framework errors show their message, a silent abort nothing.

#include <exception>
#include <functional>

void HandleException(std::exception_ptr error);
// Runs a command on the core: engine errors, framework errors and silent aborts never leave it
// (they go to HandleException). False when it did not complete.
bool Guarded(const std::function<void()> &command);
