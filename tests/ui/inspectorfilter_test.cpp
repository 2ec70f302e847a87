// The filter over the inspector's rows: a text found in a row's name or value without regard to
// case, "Show changed only" (rows pending or unlike the driver's default for a new alias),
// both kept as other nodes are shown, reachable by keyboard and named for a screen reader, and
// the name search still finding rows among those shown.

#include "tests/support/defaultsession.h"
#include "tests/ui/windowtestenv.h"

#include "databases/db.h"
#include "shell/session.h"
#include "ui/infopages.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

namespace {

class InspectorFilterTest : public TWindowTest {
protected:
    void PrepareConfiguration() override
    {
        TWindowTest::PrepareConfiguration();
        Session().AddAlias(QStringLiteral("ARCHIVE"), QStringLiteral("STANDARD"),
                           {QStringLiteral("PATH=/archive"), QStringLiteral("ENABLE BCD=TRUE")});
    }
    QLineEdit *Filter() const { return m_form->Pages()->FilterBox(); }
    QCheckBox *ChangedOnly() const { return m_form->Pages()->ChangedOnlyBox(); }
    void SetFilter(const QString &text)
    {
        Filter()->setText(text);
        Settle();
    }
};

TEST_F(InspectorFilterTest, ShowsTheRowsWhoseNameOrValueHoldsTheText)
{
    Select(Alias(QStringLiteral("DEMO")));
    const QString path = QStringLiteral("PATH=") + DataDir();
    const struct {
        const char *Text;
        QStringList Rows;
    } cases[] = {
        {"", {"Type=STANDARD", "DEFAULT DRIVER=PARADOX", "ENABLE BCD=FALSE", path}},
        {"path", {path}},                         // a name, in another case
        {"paradox", {"DEFAULT DRIVER=PARADOX"}},  // a value
        {"  bcd ", {"ENABLE BCD=FALSE"}},         // spaces around it do not count
        {"STANDARD", {"Type=STANDARD"}},
        {"nothing like it", {}},
    };
    for (const auto &c : cases) {
        SetFilter(QString::fromLatin1(c.Text));
        EXPECT_EQ(Rows(), c.Rows) << "filter \"" << c.Text << "\"";
    }
    Shot(m_form, QStringLiteral("inspector_filter_empty"));
}

TEST_F(InspectorFilterTest, ChangedOnlyShowsPendingRowsAndRowsUnlikeTheDriversDefault)
{
    Select(Alias(QStringLiteral("DEMO")));
    ChangedOnly()->setChecked(true);
    Settle();
    EXPECT_EQ(Rows(), QStringList{"PATH=" + DataDir()}) << "the default PATH is empty";

    ChangedOnly()->setChecked(false);
    Settle();
    EditValue(QStringLiteral("DEFAULT DRIVER"), QStringLiteral("PARADOX"));
    EditValue(QStringLiteral("ENABLE BCD"), QStringLiteral("TRUE"));
    ChangedOnly()->setChecked(true);
    Settle();
    EXPECT_EQ(Rows(), (QStringList{"ENABLE BCD=TRUE", "PATH=" + DataDir()}))
        << "a value set to its default is not a change";
    Shot(m_form, QStringLiteral("inspector_filter_changed"));

    // With a text too, both must hold.
    SetFilter(QStringLiteral("bcd"));
    EXPECT_EQ(Rows(), QStringList{"ENABLE BCD=TRUE"});
}

TEST_F(InspectorFilterTest, TheFilterStaysAsOtherNodesAreShownAndTheNameSearchStillWorks)
{
    Select(Alias(QStringLiteral("DEMO")));
    SetFilter(QStringLiteral("bcd"));
    EXPECT_EQ(Rows(), QStringList{"ENABLE BCD=FALSE"});
    Select(Alias(QStringLiteral("ARCHIVE")));
    EXPECT_EQ(Rows(), QStringList{"ENABLE BCD=TRUE"});
    ChangedOnly()->setChecked(true);
    SetFilter(QString());
    EXPECT_EQ(Rows(), (QStringList{"ENABLE BCD=TRUE", "PATH=/archive"}));

    // The name search moves among the rows shown.
    TPropExplBox *box = Definition();
    box->SetCurrentIndex(0);
    box->Selection()->setFocus();
    QTest::keyClicks(box->Selection(), QStringLiteral("pa"));
    ASSERT_NE(box->CurrentProperty(), nullptr);
    EXPECT_EQ(box->CurrentProperty()->Name(), QStringLiteral("PATH"));
}

TEST_F(InspectorFilterTest, ReachedByKeyboardAndNamedForScreenReaders)
{
    Select(Alias(QStringLiteral("DEMO")));
    m_form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_form));
    DatabasesTree()->setFocus();
    QTest::keyClick(DatabasesTree(), Qt::Key_F, Qt::AltModifier);
    Settle();
    // The focus the window gives, whether or not it is still the active window.
    EXPECT_EQ(m_form->focusWidget(), Filter()) << "Alt+F goes to the filter";
    QTest::keyClicks(Filter(), QStringLiteral("driver"));
    Settle();
    EXPECT_EQ(Rows(), QStringList{"DEFAULT DRIVER=PARADOX"});
    QTest::keyClick(Filter(), Qt::Key_C, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([this] { return ChangedOnly()->isChecked(); }))
        << "Alt+C toggles Show changed only";
    Settle();
    EXPECT_TRUE(Rows().isEmpty());

    for (const auto &[widget, name] : {std::pair<QWidget *, QString>{Filter(), "Filter properties"},
                                       {ChangedOnly(), "Show changed only"}}) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), name);
    }
}

}  // namespace
