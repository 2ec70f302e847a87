// The inspector's rows as an accessibility client sees them: name, value, read-only state,
// and a value set through the interface stored as if typed.
#include "tests/ui/inspector/inspectortestenv.h"

#include "databases/db.h"

#include <QAccessible>

namespace {

class AccessibleTest : public TInspectorTest {};

TEST_F(AccessibleTest, RowsShowNameValueAndStateAndTakeAValue)
{
    TDb *demo = Alias(QStringLiteral("DEMO"));
    Show(demo);
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(m_box);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    ASSERT_EQ(list->childCount(), m_box->Count());

    QStringList seen;
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface *row = list->child(i);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(list->indexOfChild(row), i);
        seen << row->text(QAccessible::Name) + QLatin1Char('=') + row->text(QAccessible::Value)
                    + (row->state().readOnly ? QStringLiteral(" (read-only)") : QString());
    }
    EXPECT_EQ(seen, (QStringList{"Type=STANDARD (read-only)", "DEFAULT DRIVER=PARADOX", "ENABLE BCD=FALSE",
                                 "PATH=" + DataDir()}));

    QAccessibleInterface *path = list->child(m_box->FindByName(QStringLiteral("PATH")));
    QAccessibleEditableTextInterface *editable = path->editableTextInterface();
    ASSERT_NE(editable, nullptr);
    editable->replaceText(0, path->textInterface()->characterCount(), QStringLiteral("/srv/spoken"));
    EXPECT_EQ(demo->EditState(), ZaVEdit::Modified);
    EXPECT_EQ(path->text(QAccessible::Value), QStringLiteral("/srv/spoken"));
    EXPECT_EQ(m_box->Editor()->text(), QStringLiteral("/srv/spoken"));
    EXPECT_TRUE(path->state().selected);
    EXPECT_EQ(m_box->Editor()->accessibleName(), QStringLiteral("PATH"));

    // A read-only row refuses the value with the usual message.
    m_ui->AnswerMessage(QStringLiteral("Cannot edit Type"), TMsgButton::Ok);
    list->child(0)->setText(QAccessible::Value, QStringLiteral("ORACLE"));
    EXPECT_EQ(list->child(0)->text(QAccessible::Value), QStringLiteral("STANDARD"));
}

}  // namespace
