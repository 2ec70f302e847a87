#pragma once

// The base class of alias nodes: a metadata-driven root (opens when expanded, has no
// children with this program's definition text).

#include "eobjects/eroot.h"
#include "shell/session.h"

using TDbBase = TERoot;
