#pragma once

// The states an explore object and its properties go through, and its operation sets: typed, so
// that an edit state cannot be passed where a busy mode is meant. The ZaV* namespaces name the
// values as the framework has always spelled them.

#include <QtGlobal>

// EditState values.
enum class TEditState : quint8 {
    Unchanged = 0,
    ChildrenChanged = 1,
    Modified = 2,
    New = 3,
    Deleted = 4,
};
namespace ZaVEdit {
using enum TEditState;
}  // namespace ZaVEdit

// CheckLevel values.
enum class TCheckLevel : quint8 {
    None = 0,
    Pending = 1,
    Failed = 2,
};
namespace ZaVCheck {
using enum TCheckLevel;
}  // namespace ZaVCheck

// BusyMode values.
enum class TBusyMode : quint8 {
    Idle = 0,
    Refreshing = 1,
    Loading = 2,
    Editing = 3,
    Creating = 4,
    Released = 5,
    Applying = 6,
    Cancelling = 7,
    Checking = 8,
    Notifying = 9,
};
namespace ZaVBusy {
using enum TBusyMode;
}  // namespace ZaVBusy

// Object kinds (GetKind).
enum class TObjectKind : int {
    None = 0,
    System = 1,
    Database = 2,
    Dataset = 3,
    PrimaryKey = 4,
    ForeignKey = 5,
    UniqueConstraint = 6,
    Index = 7,
    Column = 8,
    ColumnReference = 9,
    Type = 10,
    Executable = 11,
    Expression = 12,
};
namespace ZaVKind {
using enum TObjectKind;
}  // namespace ZaVKind

// The operation set: Capabilities, DisabledOps and EnabledOps.
using TOperationSet = quint16;
namespace ZaVOp {
constexpr TOperationSet Data = 0x0002;
constexpr TOperationSet Text = 0x0004;
constexpr TOperationSet OpenClose = 0x0008;
constexpr TOperationSet Refresh = 0x0010;
constexpr TOperationSet TextEditable = 0x0020;
constexpr TOperationSet New = 0x0040;
constexpr TOperationSet Delete = 0x0080;
constexpr TOperationSet Edit = 0x0100;
constexpr TOperationSet Rename = 0x0200;
constexpr TOperationSet Apply = 0x0400;
constexpr TOperationSet Cancel = 0x0800;
// DisabledOps of a newly constructed object: Refresh, Apply and Cancel.
constexpr TOperationSet InitiallyDisabled = 0x0C10;
}  // namespace ZaVOp

// A set of edit states (TExploreList::CountInStates): one bit per state.
constexpr quint8 EditStateBit(TEditState state)
{
    return quint8(1u << unsigned(state));
}
