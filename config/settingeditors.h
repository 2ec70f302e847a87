#pragma once

// Editors for settings that name a directory or a file: the property's button opens a
// directory or file chooser through the user interface and stores the choice. Also the
// registrations of every Configuration editor and value provider, in their fixed order.

#include "framework/propertyeditor.h"

// PATH of a STANDARD alias.
class TREPath : public TERegisteredEditor {
public:
    using TERegisteredEditor::TERegisteredEditor;
    void Edit(TEProperty *property) override;
};

// SCHEMA CACHE DIR of any node.
class TRESchemaCacheDir : public TERegisteredEditor {
public:
    using TERegisteredEditor::TERegisteredEditor;
    void Edit(TEProperty *property) override;
};

// NET DIR of the PARADOX driver.
class TRENetDir : public TERegisteredEditor {
public:
    using TERegisteredEditor::TERegisteredEditor;
    void Edit(TEProperty *property) override;
};

// SERVER NAME of a FENWICK alias: a database file (*.fwb).
class TREFwServerName : public TERegisteredEditor {
public:
    using TERegisteredEditor::TERegisteredEditor;
    void Edit(TEProperty *property) override;
};

// DATABASE NAME of an Access alias or driver: a database file (*.mdb).
class TREAccessDbName : public TERegisteredEditor {
public:
    using TERegisteredEditor::TERegisteredEditor;
    void Edit(TEProperty *property) override;
};

// SYSTEM DATABASE of an Access alias or driver: a workgroup file (*.mdw).
class TREAccessSystemDB : public TERegisteredEditor {
public:
    using TERegisteredEditor::TERegisteredEditor;
    void Edit(TEProperty *property) override;
};

// DATABASE NAME of any alias: any file.
class TREODBCDbName : public TERegisteredEditor {
public:
    using TERegisteredEditor::TERegisteredEditor;
    void Edit(TEProperty *property) override;
};

// The longest file name the file editors store whole; a longer one is cut and the computer
// beeps (except for the Access system database).
constexpr int kMaxEditorFileName = 127;

// The registrations of the alias editors and value lists (the first fifteen).
void RegisterAliasEditors();
// The registrations of the driver editors and value lists (the last twelve).
void RegisterDriverEditors();
