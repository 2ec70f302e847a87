#pragma once

// The states an explore object and its properties go through, and its operation sets: typed, so
// that an edit state cannot be passed where a busy mode is meant. The ZaV* namespaces name the
// values as the framework has always spelled them.

#include <QFlags>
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

// One operation; TOperationSet (Capabilities, DisabledOps and EnabledOps) is a set of them.
enum class TOperation : quint16 {
    Data = 0x0002,
    Text = 0x0004,
    OpenClose = 0x0008,
    Refresh = 0x0010,
    TextEditable = 0x0020,
    New = 0x0040,
    Delete = 0x0080,
    Edit = 0x0100,
    Rename = 0x0200,
    Apply = 0x0400,
    Cancel = 0x0800,
};
Q_DECLARE_FLAGS(TOperationSet, TOperation)
Q_DECLARE_OPERATORS_FOR_FLAGS(TOperationSet)
namespace ZaVOp {
using enum TOperation;
// DisabledOps of a newly constructed object: Refresh, Apply and Cancel.
constexpr TOperationSet InitiallyDisabled = Refresh | Apply | Cancel;
}  // namespace ZaVOp
static_assert(ZaVOp::InitiallyDisabled.toInt() == 0x0C10);

// A set of edit states (TExploreList::CountInStates): one bit per state.
constexpr quint8 EditStateBit(TEditState state)
{
    return quint8(1u << unsigned(state));
}
