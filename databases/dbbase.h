#pragma once

// The base class of alias nodes.

#include "framework/exploreobject.h"
#include "shell/session.h"

using TDbBase = TExploreObject;
