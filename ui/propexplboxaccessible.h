#pragma once

// The property inspector seen by screen readers and automation tools: a list whose items are
// the rows, each with the property's name, its value as editable text (unless read-only) and
// its description; setting the text stores the value as typing it would.

class QAccessibleInterface;
class QObject;
class QString;

// The accessibility factory of TPropExplBox (installed once by the first inspector).
QAccessibleInterface *PropExplBoxAccessibleFactory(const QString &className, QObject *object);
