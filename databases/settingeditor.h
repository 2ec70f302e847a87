#pragma once

// The editor of engine settings that take a whole number, shared by the alias nodes and the
// Configuration tree: where the engine describes a setting as a number, its check refuses
// anything else as it is typed, before it reaches the engine.

#include "framework/propertyeditor.h"

#include <QString>

// A setting that takes a whole number from Min to Max: an empty value (the setting cleared) or
// such a number passes the check; anything else fails it with a message that names the setting
// and the numbers it takes.
class TENumberValue : public TEPropertyEditor {
public:
    TENumberValue(qint64 min, qint64 max) : m_min(min), m_max(max) {}
    qint64 Min() const { return m_min; }
    qint64 Max() const { return m_max; }
    TZaVErrorPtr Check(TEProperty *property) override;
    // Leading and trailing blanks typed with a number are not stored.
    void SetText(TEProperty *property, int level, const QString &text) override;

private:
    qint64 m_min;
    qint64 m_max;
};

// The number editor of a setting the engine describes as a whole number; null for any other.
// Cached for the process.
TENumberValue *NumberEditor(const QString &settingName);
// The last step of attaching the editor of an engine setting (after the definition text's value
// list and the editors registered for the node): a property still without an editor gets the
// number editor of its setting, when it has one.
void AttachNumberEditor(TEProperty *property);
