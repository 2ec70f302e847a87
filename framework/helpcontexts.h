#pragma once

// Help contexts: each opens its own help topic. Those of one action or form live beside it
// (CfgFileHelp, SaveOptionHelp, ...); these are the window's and the shared messages'.

#include <QtGlobal>

// A help context: the number of a help topic in the help map (helptopics.cpp), where it becomes
// an int again. None (0) means no topic of its own; where a topic is opened, the contents.
enum class THelpContext : int { None = 0 };

namespace HelpContext {
constexpr THelpContext Contents = THelpContext::None;
// pages
constexpr THelpContext TabDefinition{1020};
constexpr THelpContext TabSummary{1030};
constexpr THelpContext TabText{1040};
constexpr THelpContext TabData{1060};
constexpr THelpContext TabSQL{1070};
// dialogs
constexpr THelpContext NewAlias{2030};
constexpr THelpContext SaveAs{2040};
// Object menu
constexpr THelpContext Open{2300};
constexpr THelpContext Close{2310};
constexpr THelpContext New{2320};
constexpr THelpContext Delete{2330};
constexpr THelpContext Rename{2340};
constexpr THelpContext Apply{2350};
constexpr THelpContext Cancel{2360};
constexpr THelpContext SaveAsCommand{2370};
constexpr THelpContext Exit{2380};
constexpr THelpContext SaveText{2390};
constexpr THelpContext TestConnection{2395};
// Edit menu
constexpr THelpContext Cut{2400};
constexpr THelpContext Copy{2410};
constexpr THelpContext Paste{2420};
constexpr THelpContext Clear{2430};
constexpr THelpContext SelectAll{2440};
constexpr THelpContext Undo{2450};
constexpr THelpContext Text{2460};
// View menu
constexpr THelpContext Refresh{2500};
constexpr THelpContext Previous{2502};
constexpr THelpContext ToolBar{2510};
constexpr THelpContext StatusBar{2515};
// The blob viewer and its context menu
constexpr THelpContext BlobViewer{2000};
constexpr THelpContext BlobOnTop{2900};
constexpr THelpContext BlobShowDefault{2910};
constexpr THelpContext BlobShowGraphic{2920};
constexpr THelpContext BlobShowText{2930};
constexpr THelpContext BlobShowMemory{2940};
// Options and Help menus
constexpr THelpContext ShowConfirmations{2720};
constexpr THelpContext ShowWarnings{2740};
constexpr THelpContext HelpContents{2750};
constexpr THelpContext About{2760};
// Messages and nodes of the configuration
constexpr THelpContext OdbcNotInstalled{4000};
constexpr THelpContext ApplyChanges{4001};
constexpr THelpContext CloseDatabases{4003};
constexpr THelpContext DeleteDriverAliases{4004};
constexpr THelpContext NewOdbcDriver{4015};
constexpr THelpContext DuplicateDriverName{4040};
constexpr THelpContext DriverNameRequired{4041};
constexpr THelpContext SystemInit{4061};
constexpr THelpContext SystemDate{4062};
constexpr THelpContext SystemTime{4063};
constexpr THelpContext SystemNumber{4064};
}  // namespace HelpContext
