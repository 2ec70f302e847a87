#pragma once

// The value list that the definition text gives a setting name (looked up without an owner,
// cached for the process), or null when the text has none.

#include <QString>

class TEPropertyEditor;

TEPropertyEditor *DefinitionValues(const QString &settingName);
