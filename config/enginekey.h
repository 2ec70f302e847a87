#pragma once

// The engine's registry key ("Software\Tarvex\Database Engine" in the machine hive) and the
// reading of single values from the machine and user hives, for the settings the
// Configuration commands keep there (SaveConfig, ViewMode, CFGUtils, Additional DLLs) and the
// vendor keys they look in.

#include "platform/registry.h"

#include <QString>

#include <optional>

// The engine key, or the subkey below it; without create a missing key gives nullopt.
std::optional<myr::RegistryKey> OpenEngineKey(myr::RegAccess access, const QString &subKey = {},
                                              bool create = false);

// A string value of a key; nullopt when the key or the value is missing ("" names the
// default value).
std::optional<QString> ReadRegString(myr::Hive hive, const QString &key, const QString &value);
