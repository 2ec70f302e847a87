// The inspector's rows as an accessibility client sees them through the view: each row's name
// and value as cells, the description of the property, the value editor named after its row
// and read-only where the property is, and a value set through a value cell stored as if typed.
#include "tests/ui/inspector/inspectortestenv.h"

#include "databases/db.h"
#include "framework/property.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>

namespace {

class AccessibleTest : public TInspectorTest {};

TEST_F(AccessibleTest, RowsShowNameValueAndStateAndTakeAValue)
{
    TDb *demo = Alias(QStringLiteral("DEMO"));
    Show(demo);
    QAccessibleInterface *view = QAccessible::queryAccessibleInterface(m_box);
    ASSERT_NE(view, nullptr);
    QAccessibleTableInterface *table = view->tableInterface();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), m_box->Count());
    ASSERT_EQ(table->columnCount(), 2);
    QAccessibleInterface *editor = QAccessible::queryAccessibleInterface(m_box->Editor());
    ASSERT_NE(editor, nullptr);

    QStringList seen;
    for (int i = 0; i < table->rowCount(); ++i) {
        QAccessibleInterface *name = table->cellAt(i, 0);
        QAccessibleInterface *value = table->cellAt(i, 1);
        ASSERT_TRUE(name && value);
        EXPECT_EQ(view->indexOfChild(name) >= 0, true);
        EXPECT_EQ(name->text(QAccessible::Description),
                  m_box->Item(i)->Property()->GetDescription());
        // On the row, the value editor is named after it and tells whether it takes typing.
        m_box->SetCurrentIndex(i);
        EXPECT_EQ(editor->text(QAccessible::Name), name->text(QAccessible::Name));
        EXPECT_TRUE(value->state().selected);
        seen << name->text(QAccessible::Name) + QLatin1Char('=') + value->text(QAccessible::Name) +
                    (editor->state().readOnly ? QStringLiteral(" (read-only)") : QString());
    }
    EXPECT_EQ(seen, (QStringList{"Type=STANDARD (read-only)", "DEFAULT DRIVER=PARADOX",
                                 "ENABLE BCD=FALSE", "PATH=" + DataDir()}));

    const int pathRow = m_box->FindByName(QStringLiteral("PATH"));
    m_box->SetCurrentIndex(0);
    QAccessibleInterface *path = table->cellAt(pathRow, 1);
    path->setText(QAccessible::Value, QStringLiteral("/srv/spoken"));
    EXPECT_EQ(demo->EditState(), ZaVEdit::Modified);
    EXPECT_EQ(table->cellAt(pathRow, 1)->text(QAccessible::Name), QStringLiteral("/srv/spoken"));
    EXPECT_EQ(m_box->Editor()->text(), QStringLiteral("/srv/spoken"));
    EXPECT_EQ(m_box->CurrentIndex(), pathRow);
    EXPECT_EQ(m_box->Editor()->accessibleName(), QStringLiteral("PATH"));

    // A read-only row's value cell takes no value.
    table->cellAt(0, 1)->setText(QAccessible::Value, QStringLiteral("ORACLE"));
    EXPECT_EQ(table->cellAt(0, 1)->text(QAccessible::Name), QStringLiteral("STANDARD"));
    EXPECT_EQ(m_box->Item(0)->Property()->GetText(1), QStringLiteral("STANDARD"));
}

// A client that selects a row through the view and sets the text of the value editor, as an
// AT-SPI client does, stores the value as if typed; a refused value is reported.
TEST_F(AccessibleTest, ARowSelectedThroughTheViewTakesTheTextOfItsEditor)
{
    TDb *demo = Alias(QStringLiteral("DEMO"));
    Show(demo);
    QAccessibleTableInterface *table =
        QAccessible::queryAccessibleInterface(m_box)->tableInterface();
    QAccessibleInterface *editor = QAccessible::queryAccessibleInterface(m_box->Editor());
    ASSERT_TRUE(table && editor && editor->editableTextInterface());
    const int bcd = m_box->FindByName(QStringLiteral("ENABLE BCD"));
    const auto setEditorText = [&](const QString &text) {
        editor->editableTextInterface()->replaceText(0, editor->textInterface()->characterCount(),
                                                     text);
        QApplication::processEvents();
    };

    ASSERT_TRUE(table->selectRow(bcd));
    EXPECT_EQ(m_box->CurrentIndex(), bcd);
    EXPECT_EQ(editor->text(QAccessible::Name), QStringLiteral("ENABLE BCD"));
    setEditorText(QStringLiteral("TRUE"));
    EXPECT_EQ(demo->EditState(), ZaVEdit::Modified);
    EXPECT_EQ(table->cellAt(bcd, 1)->text(QAccessible::Name), QStringLiteral("TRUE"));

    m_ui->AnswerMessage(QStringLiteral("ENABLE BCD cannot have a value of MAYBE"), TMsgButton::Ok);
    setEditorText(QStringLiteral("MAYBE"));
    EXPECT_EQ(m_ui->Pending(), 0u);
    EXPECT_EQ(m_box->CurrentIndex(), bcd);
}

}  // namespace

namespace {

// Not run by default: the host of scripts/check-inspector-atspi.sh. Shows DEMO's properties
// in a window named "Inspector host" for MYR_ATSPI_HOLD_SECONDS while an AT-SPI client reads
// them and selects a row, then checks that the row named MYR_ATSPI_EXPECT_CURRENT is current
// and names the value editor.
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
    const QString expected = qEnvironmentVariable("MYR_ATSPI_EXPECT_CURRENT");
    const auto current = [this] {
        return m_box->CurrentProperty() ? m_box->CurrentProperty()->Name() : QString();
    };
    int deadline = seconds * 1000;
    while (held.elapsed() < deadline) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        // Once the row is current, the client still reads the rows.
        if (!expected.isEmpty() && deadline == seconds * 1000 && current() == expected)
            deadline = int(held.elapsed()) + 2000;
    }
    if (!expected.isEmpty()) {
        EXPECT_EQ(current(), expected);
        EXPECT_EQ(m_box->Editor()->accessibleName(), expected);
    }
}

}  // namespace
