// The main window's settings in the user hive: read when a root is shown and applied to the
// window's parts, collected from them and written back when the root goes or the window ends.
#include "ui/explorertrees.h"
#include "ui/infopages.h"
#include "ui/mainwindow.h"
#include "ui/propexplbox.h"

#include <QPlainTextEdit>
#include <QSplitter>

namespace {

// The one key all windows read their settings from and write them to; it must be set before
// LoadSettings or StoreSettings run.
QString g_settingsKey;

}  // namespace

void TDbExplorerForm::SetSettingsKey(const QString &key)
{
    g_settingsKey = key;
}

QString TDbExplorerForm::SettingsKey()
{
    return g_settingsKey;
}

void TDbExplorerForm::LoadSettings()
{
    m_settingsLoaded = true;
    // The defaults are the window's present state, so anything missing from the store leaves that
    // part of the window as it is.
    TExplorerSettings defaults;
    defaults.Bounds = normalGeometry().isValid() ? normalGeometry() : geometry();
    defaults.WindowState = WindowStateSetting(*this);
    defaults.MainSplit = m_mainSplit;
    QSplitter *text = m_pages->TextSplitter();
    const QList<int> textSizes = text->sizes();
    // The size of the text splitter's second pane; QList::value gives 0 when there is no second
    // pane, and a split of 0 is not applied below.
    defaults.EditsSplit = textSizes.value(1);
    if (m_root)
        defaults.ShowSystemData = m_root->ShowSystemData();
    defaults.ViewRoot = m_trees->TopClassName(0);
    const TExplorerSettings s = TExplorerSettings::Read(g_settingsKey, defaults);
    m_loaded = s;

    // Bounds of 100 pixels or less in either direction count as not stored: the window keeps its
    // geometry and is fitted to the screen as on a first start.
    const bool stored = s.HasBounds && s.Bounds.width() > 100 && s.Bounds.height() > 100;
    if (stored)
        setGeometry(s.Bounds);
    ApplyWindowStateSetting(*this, s.WindowState);
    // The first start fits the screen; bounds kept from a larger screen come back onto this one.
    if (WindowStateSetting(*this) == 0)
        FitWindowOnScreen(*this, !stored);
    if (s.MainSplit > 0)
        m_mainSplit = s.MainSplit;
    // The tree column takes the split and the right side the rest, at least 100: width 900 with
    // split 260 gives {260, 640}, while width 300 gives {260, 100}.
    m_mainSplitter->setSizes({m_mainSplit, std::max(width() - m_mainSplit, 100)});
    if (s.EditsSplit > 0)
        text->setSizes({std::max(textSizes.value(0), 100), s.EditsSplit});
    // Without a stored split the inspector's split follows half its width until it is dragged.
    m_pages->Definition()->SetMiddle(s.PropertySplit);
    SetToolBarOn(s.ToolBar);
    SetStatusBarOn(s.StatusBar);
    QFont font(s.TextFont.Face, s.TextFont.Size);
    font.setStyleHint(QFont::Monospace);
    // Only a pitch of 2 turns fixed pitch off.
    font.setFixedPitch(s.TextFont.Pitch != 2);
    for (QPlainTextEdit *memo : {m_pages->DefinitionMemo(), m_pages->EditsMemo()}) {
        memo->setFont(font);
        memo->setLineWrapMode(s.WordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    }
    m_commands->Action(TCommand::ShowConfirms)->setChecked(s.ShowConfirms);
    m_commands->Action(TCommand::ShowWarnings)->setChecked(s.ShowWarnings);
    // A missing carried value reads as 0, so auto-arrange stays off; the view style falls back to
    // 3 when absent or not a number, and the edits memo is shown unless the value is exactly "0".
    m_pages->SetAutoArrange(s.CarriedValue(QStringLiteral("ZaV.AutoArrange")).toInt() != 0);
    m_pages->SetSummaryStyle(
        ParseSettingInt(s.CarriedValue(QStringLiteral("ZaV.ViewStyle"))).value_or(3));
    m_pages->SetEditsShown(s.CarriedValue(QStringLiteral("ZaV.ViewEditText")) !=
                           QLatin1String("0"));
    SetViewingBlobs(s.ViewingBlobs);
    // Only with a root bound and a value present; a failure is reported through Guarded and
    // loading goes on to select the tab.
    if (m_root && s.ShowSystemData)
        Guarded([&] { m_root->SetShowSystemData(*s.ShowSystemData); });
    m_trees->SelectTabOf(s.ViewRoot);
}

void TDbExplorerForm::StoreSettings()
{
    // Starting from what was loaded writes the carried values and unset fields back as they were
    // read.
    TExplorerSettings s = m_loaded;
    s.WindowState = WindowStateSetting(*this);
    s.Bounds = BoundsOnScreen(*this);
    s.MainSplit = m_mainSplitter->sizes().value(0);
    s.EditsSplit = m_pages->TextSplitter()->sizes().value(1);
    s.PropertySplit = m_pages->Definition()->Middle();
    s.ToolBar = m_commands->IsChecked(TCommand::ToolBar);
    s.StatusBar = m_commands->IsChecked(TCommand::StatusBar);
    const QFont font = m_pages->DefinitionMemo()->font();
    s.TextFont.Face = font.family();
    // pointSize is -1 for a font sized in pixels, and then the loaded size is kept.
    if (font.pointSize() > 0)
        s.TextFont.Size = font.pointSize();
    s.ShowConfirms = m_commands->IsChecked(TCommand::ShowConfirms);
    s.ShowWarnings = m_commands->IsChecked(TCommand::ShowWarnings);
    s.ViewingBlobs = m_viewingBlobs;
    s.Carried.insert(QStringLiteral("ZaV.ViewStyle"), QString::number(m_pages->SummaryStyle()));
    s.Carried.insert(QStringLiteral("ZaV.AutoArrange"),
                     m_pages->AutoArrange() ? QStringLiteral("1") : QStringLiteral("0"));
    // Without a root the value is written empty rather than kept from what was loaded.
    s.ShowSystemData =
        m_root ? std::optional<bool>(m_root->ShowSystemData()) : std::optional<bool>();
    s.ViewRoot = m_trees->TopClassName(-1);
    s.Write(g_settingsKey);
}
