// The inspector's rows as an accessibility client sees them: name, value, read-only state,
// and a value set through the interface stored as if typed.
#include "tests/ui/inspector/inspectortestenv.h"

#include "databases/db.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>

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
        seen << row->text(QAccessible::Name) + QLatin1Char('=') + row->text(QAccessible::Value) +
                    (row->state().readOnly ? QStringLiteral(" (read-only)") : QString());
    }
    EXPECT_EQ(seen, (QStringList{"Type=STANDARD (read-only)", "DEFAULT DRIVER=PARADOX",
                                 "ENABLE BCD=FALSE", "PATH=" + DataDir()}));

    QAccessibleInterface *path = list->child(m_box->FindByName(QStringLiteral("PATH")));
    QAccessibleEditableTextInterface *editable = path->editableTextInterface();
    ASSERT_NE(editable, nullptr);
    editable->replaceText(0, path->textInterface()->characterCount(),
                          QStringLiteral("/srv/spoken"));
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

namespace {

// Not run by default: the host of scripts/check-inspector-atspi.sh. Shows DEMO's properties
// in a window named "Inspector host" for MYR_ATSPI_HOLD_SECONDS while an AT-SPI client reads
// and sets them, then checks that PATH holds MYR_ATSPI_EXPECT_PATH as a pending edit.
TEST_F(AccessibleTest, DISABLED_AtSpiHost)
{
    const int seconds = qEnvironmentVariableIntValue("MYR_ATSPI_HOLD_SECONDS");
    if (seconds <= 0)
        GTEST_SKIP() << "MYR_ATSPI_HOLD_SECONDS is not set";
    TDb *demo = Alias(QStringLiteral("DEMO"));
    m_window->setWindowTitle(QStringLiteral("Inspector host"));
    m_box->setAccessibleName(QStringLiteral("Definition"));
    Show(demo);
    QElapsedTimer held;
    held.start();
    const QString expected = qEnvironmentVariable("MYR_ATSPI_EXPECT_PATH");
    int deadline = seconds * 1000;
    while (held.elapsed() < deadline) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        // Once the value has arrived, the client still reads it back.
        if (!expected.isEmpty() && deadline == seconds * 1000 &&
            m_box->Item(m_box->FindByName(QStringLiteral("PATH")))->Value() == expected)
            deadline = int(held.elapsed()) + 2000;
    }
    if (!expected.isEmpty()) {
        EXPECT_EQ(demo->EditState(), ZaVEdit::Modified);
        EXPECT_EQ(m_box->Item(m_box->FindByName(QStringLiteral("PATH")))->Value(), expected);
    }
}

}  // namespace
