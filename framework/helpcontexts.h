#pragma once

// Help contexts: each opens its own help topic. Those of one action or form live beside it
// (CfgFileHelp, SaveOptionHelp, ...); these are the window's and the shared messages'.

namespace HelpContext {
constexpr int Contents = 0;
// pages
constexpr int TabDefinition = 1020;
constexpr int TabSummary = 1030;
constexpr int TabText = 1040;
constexpr int TabData = 1060;
constexpr int TabSQL = 1070;
// dialogs
constexpr int NewAlias = 2030;
constexpr int SaveAs = 2040;
// Object menu
constexpr int Open = 2300;
constexpr int Close = 2310;
constexpr int New = 2320;
constexpr int Delete = 2330;
constexpr int Rename = 2340;
constexpr int Apply = 2350;
constexpr int Cancel = 2360;
constexpr int SaveAsCommand = 2370;
constexpr int Exit = 2380;
constexpr int SaveText = 2390;
constexpr int TestConnection = 2395;
// Edit menu
constexpr int Cut = 2400;
constexpr int Copy = 2410;
constexpr int Paste = 2420;
constexpr int Clear = 2430;
constexpr int SelectAll = 2440;
constexpr int Undo = 2450;
constexpr int Text = 2460;
// View menu
constexpr int Refresh = 2500;
constexpr int Previous = 2502;
constexpr int ToolBar = 2510;
constexpr int StatusBar = 2515;
// The blob viewer and its context menu
constexpr int BlobViewer = 2000;
constexpr int BlobOnTop = 2900;
constexpr int BlobShowDefault = 2910;
constexpr int BlobShowGraphic = 2920;
constexpr int BlobShowText = 2930;
constexpr int BlobShowMemory = 2940;
// Options and Help menus
constexpr int ShowConfirmations = 2720;
constexpr int ShowWarnings = 2740;
constexpr int HelpContents = 2750;
constexpr int About = 2760;
// Messages and nodes of the configuration
constexpr int OdbcNotInstalled = 4000;
constexpr int ApplyChanges = 4001;
constexpr int CloseDatabases = 4003;
constexpr int DeleteDriverAliases = 4004;
constexpr int NewOdbcDriver = 4015;
constexpr int DuplicateDriverName = 4040;
constexpr int DriverNameRequired = 4041;
constexpr int SystemInit = 4061;
constexpr int SystemDate = 4062;
constexpr int SystemTime = 4063;
constexpr int SystemNumber = 4064;
}  // namespace HelpContext
