#pragma once

// Save options and view mode: "SaveConfig" (whether the engine saves configuration files for
// use with Windows 3.1 too) and "ViewMode" (the configuration modes the trees show) in the
// engine's registry key, the Options form's content and the Options command. Neither value
// ever creates the key: without it reads give the defaults and writes do nothing.

#include "config/adminforms.h"
#include "framework/actions.h"
#include "framework/userinterface.h"
#include "shell/configmodes.h"

#include <QString>

class TZaVContext;

namespace SaveOptionHelp {
constexpr THelpContext Form{4017};
constexpr THelpContext Action{4026};
}  // namespace SaveOptionHelp

// True when "SaveConfig" is exactly "WIN31".
bool ReadSaveConfig();
// Writes "WIN31" (true) or "WIN32" (false) when the engine key can be opened.
void WriteSaveConfig(bool win31);
// The view mask from "ViewMode" ("SPV" when the key or the value is missing; an empty value
// shows no mode): Session for "S", Persistent for "P", Virtual for "V".
TConfigModes ReadViewMode();
// The letters of a view mask, in the order S, P, V.
QString ViewModeText(TConfigModes mask);
// The same modes as the user-interface seam names them, and back.
TViewModes ViewModesOf(TConfigModes modes);
TConfigModes ConfigModesOf(TViewModes modes);
// Stores the mask as "ViewMode" (when the key can be opened) and rebuilds the display with
// the context's Databases node showing the new mask.
void ApplyViewMode(const TZaVContext &context, TConfigModes mask);

// The Options form: what it shows and how its controls map to the two values.
class TSaveOptionForm {
public:
    static inline const QString Caption = QStringLiteral("Options");
    static constexpr int ClientWidth = 305;
    static constexpr int ClientHeight = 176;
    static inline const QString GroupBox1 = QStringLiteral("Save for use with");
    static inline const QString Rad16and32 = QStringLiteral("Windows &3.1 and Windows 95/NT");
    static inline const QString Rad32only = QStringLiteral("Windows &95/NT only");
    static inline const QString GroupBox2 = QStringLiteral("Select configuration modes to view");
    static inline const QString ChkSession = QStringLiteral("&Session");
    static inline const QString ChkPersistent = QStringLiteral("&Persistent");
    static inline const QString ChkVirtual = QStringLiteral("&Virtual");
    static inline const QString Button1 = QStringLiteral("OK");
    static inline const QString Button2 = QStringLiteral("Cancel");
    static inline const QString BtnHelp = QStringLiteral("&Help");

    // The three mode boxes of a mask, and the mask of three boxes.
    static bool SessionChecked(TConfigModes mask);
    static bool PersistentChecked(TConfigModes mask);
    static bool VirtualChecked(TConfigModes mask);
    static TConfigModes MaskOf(bool session, bool persistent, bool isVirtual);
};

class TRASaveOption : public TERegisteredAction {
public:
    TRASaveOption();
    // Enabled when the root offers Refresh and no alias node is open.
    TActionState GetState(TExploreObject *object) override;
    void Execute(TExploreObject *object) override;
};
