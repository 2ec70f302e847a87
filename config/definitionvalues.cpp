/*
 * Passes the setting name straight to GetSimpleValues and returns its editor as given.
 */
#include "config/definitionvalues.h"

#include "eobjects/simplevalues.h"

TEPropertyEditor *DefinitionValues(const QString &settingName)
{
    return GetSimpleValues(settingName);
}
