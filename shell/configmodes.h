#pragma once

// The engine's configuration modes as one typed flag set. Each mode is the engine's own bit of
// a mode set (DbiSetCfgModes), which is also the bit of the trees' view mask.

#include <QFlags>

#include <array>
#include <cstdint>

enum class TConfigMode : uint8_t {
    Virtual = 0x1,     // aliases the engine derives itself (ODBC data sources)
    Persistent = 0x2,  // stored in the configuration file
    Session = 0x4,     // living only in the running session
};
Q_DECLARE_FLAGS(TConfigModes, TConfigMode)
Q_DECLARE_OPERATORS_FOR_FLAGS(TConfigModes)

inline constexpr TConfigModes kAllConfigModes =
    TConfigMode::Virtual | TConfigMode::Persistent | TConfigMode::Session;

// The modes from the highest down: an alias found in several is listed in the first.
inline constexpr std::array<TConfigMode, 3> kConfigModesHighestFirst = {
    TConfigMode::Session, TConfigMode::Persistent, TConfigMode::Virtual};

// The modes below mode, where an alias deleted in mode may still exist.
constexpr TConfigModes ConfigModesBelow(TConfigMode mode)
{
    switch (mode) {
    case TConfigMode::Session:
        return TConfigMode::Virtual | TConfigMode::Persistent;
    case TConfigMode::Persistent:
        return TConfigMode::Virtual;
    default:
        return {};
    }
}
