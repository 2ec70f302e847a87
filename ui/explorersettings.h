#pragma once

// The main window's settings as the user hive keeps them (section "ZaVForm"): read whole,
// applied by the window, collected from it and written whole.

#include "ui/windowsettings.h"

#include <QHash>
#include <QRect>

#include <optional>

struct TExplorerSettings {
    QRect Bounds;            // the normal window's place and size
    bool HasBounds = false;  // they were stored (not the first start)
    int WindowState = 0;     // as WindowStateSetting stores it
    int MainSplit = 260;     // width of the tree column
    int EditsSplit = 0;      // height of the pending-changes text (0: not stored)
    int PropertySplit = 0;
    bool ToolBar = true;
    bool StatusBar = true;
    TFontSetting TextFont;
    bool WordWrap = false;
    bool ShowConfirms = true;
    bool ShowWarnings = true;
    bool ViewingBlobs = false;
    std::optional<bool> ShowSystemData;  // kept only while a root is shown
    QString ViewRoot;                    // class name of the current tree's top object
    QHash<QString, QString> Carried;     // settings of pages and viewers not shown here

    // The settings stored under key; what is missing or damaged keeps its value in defaults.
    static TExplorerSettings Read(const QString &key, const TExplorerSettings &defaults);
    // Stores them under key (an empty key stores nothing); the bounds only in the normal
    // state. Failures are logged as warnings.
    void Write(const QString &key) const;
    // The carried setting name, or its default.
    QString CarriedValue(const QString &name) const;
};
