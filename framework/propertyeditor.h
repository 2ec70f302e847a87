#pragma once

// Property editors and value lists. An editor is shared by every property it is attached to
// and gets the property with each call. TEStringValues is a fixed list of value texts;
// TERegisteredEditor and TERegisteredValues are registered once at start-up for an object
// class, type name and property name, and found newest first by FindRegistered.

#include "framework/classinfo.h"
#include "framework/errors.h"
#include "framework/property.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class TEPropertyEditor : public TZaVObject {
public:
    TEPropertyEditor() = default;
    ~TEPropertyEditor() override = default;
    TEPropertyEditor(const TEPropertyEditor &) = delete;
    TEPropertyEditor &operator=(const TEPropertyEditor &) = delete;

    // The attribute bits added to every property this editor is attached to.
    TEPropertyAttributes Attributes() const { return m_attributes; }

    virtual QString GetText(TEProperty *property, int level);
    virtual QString ValueToText(TEProperty *property, const QVariant &value);
    virtual TZaVErrorPtr Check(TEProperty *property);
    // dynamic operations
    virtual void SetText(TEProperty *property, int level, const QString &text);
    virtual void GetValues(TEProperty *property, const TValueCallback &callback);
    virtual void Edit(TEProperty *property);

protected:
    void SetEditorAttributes(TEPropertyAttributes attributes) { m_attributes = attributes; }

private:
    TEPropertyAttributes m_attributes = {};
};

class TEStringValues : public TEPropertyEditor {
public:
    TEStringValues();
    explicit TEStringValues(const QStringList &values);

    QStringList &Values() { return m_values; }
    const QStringList &Values() const { return m_values; }

    // The string at index as a value (the empty string is Null).
    virtual QVariant GetValueAt(int index);
    // The first index whose value is the same as value, or -1.
    int IndexOfValue(const QVariant &value);

    void GetValues(TEProperty *property, const TValueCallback &callback) override;
    // Moves the property to the next value of the list (the first after the last, and the
    // first when the current value is not in the list).
    void Edit(TEProperty *property) override;

private:
    QStringList m_values;
};

class TERegisteredPE : public TEPropertyEditor {
public:
    // Stores the keys and appends the object to the registrations; the registrations own it.
    TERegisteredPE(TExploreClass ownerClass, const QString &typeName, const QString &propertyName);
    // Removes the object from the registrations.
    ~TERegisteredPE() override;

    TExploreClass OwnerClass() const { return m_ownerClass; }
    const QString &TypeName() const { return m_typeName; }
    const QString &PropertyName() const { return m_propertyName; }

    // The newest registration matching the class (null class: any), type name (empty: any)
    // and property name (empty: any), compared case-sensitively; null when none matches.
    static TERegisteredPE *FindRegistered(TExploreClass objectClass, const QString &typeName,
                                          const QString &propertyName);
    // The registrations, oldest first.
    static const QList<TERegisteredPE *> &Registrations();
    // Frees every registration (unit finalization).
    static void FreeRegistrations();

private:
    TExploreClass m_ownerClass;
    QString m_typeName;
    QString m_propertyName;
};

class TERegisteredEditor : public TERegisteredPE {
public:
    TERegisteredEditor(TExploreClass ownerClass, const QString &typeName,
                       const QString &propertyName);
};

class TERegisteredValues : public TERegisteredPE {
public:
    TERegisteredValues(TExploreClass ownerClass, const QString &typeName,
                       const QString &propertyName);
};
