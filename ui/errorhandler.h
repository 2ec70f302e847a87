#pragma once

// The application's error handler: every slot that calls into the core hands what it catches
// here. Engine errors show their whole error stack, framework errors their message, a silent
// abort nothing.

#include <exception>

void HandleException(std::exception_ptr error);
