// The drop-down list button on its own: where the list opens, its height, a refused or empty
// list, and picking or cancelling with the mouse.
#include "tests/ui/inspector/inspectortestenv.h"

#include "ui/listbutton.h"

#include <QApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

namespace {

// Fixture for TListButton on its own, without the engine trees. It uses a frameless 200x40 window
// with the button at x 150, holding three items given out of order.
class ListButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureTestApplication();
        m_window = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
        m_window->resize(200, 40);
        m_button = new TListButton(m_window.get());
        m_button->move(150, 10);
        // The items are passed unsorted so that a later test can see them come back as alpha,
        // beta, gamma.
        m_button->SetItems(
            {QStringLiteral("beta"), QStringLiteral("alpha"), QStringLiteral("gamma")});
    }
    // Places the window with its top at y on the screen and shows it.
    void ShowAt(int y)
    {
        // x is fixed at 100 and only y varies, so a test can place the window flush with the
        // bottom of the screen.
        m_window->move(100, y);
        m_window->show();
        QApplication::processEvents();
    }
    QRect Screen() const { return m_window->screen()->geometry(); }
    // The button's rectangle in global coordinates, which is what the list popup's geometry is
    // compared against.
    QRect ButtonOnScreen() const
    {
        return QRect(m_button->mapToGlobal(QPoint(0, 0)), m_button->size());
    }

    std::unique_ptr<QWidget> m_window;
    TListButton *m_button = nullptr;
};

TEST_F(ListButtonTest, OpensBelowOrAboveAndAlignsLeftOrRight)
{
    const struct {
        const char *name;
        bool nearBottom;
        TDropAlign align;
    } cases[] = {
        {"below, left", false, TDropAlign::daLeft},
        {"above, left", true, TDropAlign::daLeft},
        {"below, right", false, TDropAlign::daRight},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // In the near-bottom case the window's bottom touches the screen's bottom, leaving no room
        // below the button, so the list must open above. Otherwise the window sits 20 pixels below
        // the top of the screen.
        ShowAt(c.nearBottom ? Screen().bottom() - m_window->height() : 20);
        m_button->SetDropAlign(c.align);
        m_button->SetListWidth(120);
        m_button->DropDown();
        ASSERT_TRUE(m_button->ListShown());
        const QRect list = m_button->List()->geometry();
        const QRect button = ButtonOnScreen();
        // The edges must meet exactly. Opening above, the list's bottom row equals the button's
        // top. Opening below, the list's top equals the button's bottom.
        if (c.nearBottom)
            EXPECT_EQ(list.bottom(), button.top());
        else
            EXPECT_EQ(list.top(), button.bottom());
        EXPECT_LE(list.bottom(), Screen().bottom());
        // Right alignment lines up the right edges and left alignment the left edges. The width
        // set to 120 holds in both cases.
        if (c.align == TDropAlign::daRight)
            EXPECT_EQ(list.right(), button.right());
        else
            EXPECT_EQ(list.left(), button.left());
        EXPECT_EQ(list.width(), 120);
        // The list is closed between cases, so each DropDown starts from a closed list.
        m_button->CloseUp(false);
    }
}

TEST_F(ListButtonTest, ListIsSortedOneToEightRowsHighAndAutoWidthFitsTheItems)
{
    ShowAt(20);
    EXPECT_EQ(m_button->Items(), (QStringList{"alpha", "beta", "gamma"}));
    // Expected heights are in rows of the button's font. The list is capped at 8 rows, so 20 items
    // give 8*rowHeight+2. An empty list still takes one row, giving rowHeight+2.
    const int rowHeight = m_button->fontMetrics().height();
    const struct {
        int items;
        int rows;
    } cases[] = {{0, 1}, {3, 3}, {8, 8}, {20, 8}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.items);
        m_button->ClearItems();
        for (int i = 0; i < c.items; ++i)
            m_button->AddItem(QStringLiteral("item %1").arg(i, 2, 10, QLatin1Char('0')));
        m_button->DropDown();
        ASSERT_TRUE(m_button->ListShown());
        EXPECT_EQ(m_button->List()->height(), c.rows * rowHeight + 2);
        m_button->CloseUp(false);
    }
    m_button->SetItems({QStringLiteral("a considerably longer item text")});
    m_button->SetAutoWidth(true);
    m_button->SetMinListWidth(40);
    m_button->SetMaxListWidth(400);
    m_button->DropDown();
    // With auto width the list is as wide as its one item's text plus 5, provided that lies
    // between the minimum 40 and the maximum 400 set above.
    EXPECT_EQ(m_button->List()->width(), m_button->fontMetrics().horizontalAdvance(
                                             QStringLiteral("a considerably longer item text")) +
                                             5);
    m_button->CloseUp(false);
}

TEST_F(ListButtonTest, ARefusedDropDownMakesThePressAClick)
{
    ShowAt(20);
    // The handler refuses every drop-down by clearing the flag that the signal passes in.
    QObject::connect(m_button, &TListButton::dropDown, [](bool *canDrop) { *canDrop = false; });
    QSignalSpy clicks(m_button, &TListButton::clicked);
    QTest::mousePress(m_button, Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_TRUE(m_button->Pressed());
    // Moving off the button and back keeps the click; releasing outside would not.
    QTest::mouseMove(m_button, QPoint(40, 40));
    EXPECT_FALSE(m_button->Pressed());
    QTest::mouseMove(m_button, QPoint(8, 8));
    // Releasing back on the button, with the list refused, counts as exactly one click.
    QTest::mouseRelease(m_button, Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_FALSE(m_button->ListShown());
    EXPECT_EQ(clicks.count(), 1);
}

TEST_F(ListButtonTest, PressDragReleasePicksAnItemAndReleaseOutsideCancels)
{
    ShowAt(20);
    QSignalSpy accepted(m_button, &TListButton::accepted);
    QSignalSpy cancelled(m_button, &TListButton::cancelled);
    QListWidget *list = m_button->List();

    QTest::mousePress(m_button, Qt::LeftButton, {}, QPoint(8, 8));
    ASSERT_TRUE(m_button->ListShown());
    // The centre of the third item, which is gamma after sorting, in the list viewport's
    // coordinates.
    const QPoint gamma = list->visualItemRect(list->item(2)).center();
    QTest::mouseMove(list->viewport(), gamma);
    // Releasing over an item after a press-drag accepts it, and ItemIndex 2 is gamma.
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, gamma);
    EXPECT_FALSE(m_button->ListShown());
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_EQ(m_button->ItemIndex(), 2);

    // A click opens the list and leaves it open.
    QTest::mouseClick(m_button, Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_TRUE(m_button->ListShown());
    m_button->CloseUp(false);
    // Pressing on the button and releasing away from button and list closes it unchosen.
    QTest::mousePress(m_button, Qt::LeftButton, {}, QPoint(8, 8));
    ASSERT_TRUE(m_button->ListShown());
    // A point 100 pixels left of the button's top-left corner on screen, mapped into the list's
    // coordinates because the move and release events are sent to the list.
    const QPoint outside = list->mapFromGlobal(ButtonOnScreen().topLeft() - QPoint(100, 0));
    QTest::mouseMove(list, outside);
    QTest::mouseRelease(list, Qt::LeftButton, {}, outside);
    EXPECT_FALSE(m_button->ListShown());
    EXPECT_EQ(accepted.count(), 1);
    // The earlier pick must remain the only acceptance, and the release outside must report at
    // least one cancellation.
    EXPECT_GE(cancelled.count(), 1);
}

}  // namespace
