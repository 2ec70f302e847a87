/*
 * Opens the engine's registry key in the machine hive, or a subkey joined to it with a backslash,
 * and reads one string value from a key of any hive, turning a missing key or value into nullopt.
 */
#include "config/enginekey.h"

namespace {

const QString kEngineKey = QStringLiteral("Software\\Tarvex\\Database Engine");

}  // namespace

std::optional<myr::RegistryKey> OpenEngineKey(myr::RegAccess access, const QString &subKey,
                                              bool create)
{
    // An empty subKey opens the engine key itself.
    const QString path = subKey.isEmpty() ? kEngineKey : kEngineKey + u'\\' + subKey;
    return myr::RegistryKey::Open(myr::Hive::LocalMachine, path.toStdString(), access, create);
}

std::optional<QString> ReadRegString(myr::Hive hive, const QString &key, const QString &value)
{
    const auto opened = myr::RegistryKey::Open(hive, key.toStdString(), myr::RegAccess::Read);
    if (!opened)
        return std::nullopt;
    const std::optional<std::string> text = opened->ReadString(value.toStdString());
    if (!text)
        return std::nullopt;
    return QString::fromStdString(*text);
}
