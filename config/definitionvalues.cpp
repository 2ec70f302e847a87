#include "config/definitionvalues.h"

TEPropertyEditor *DefinitionValues(const QString &settingName)
{
    Q_UNUSED(settingName);
    return nullptr;
}
