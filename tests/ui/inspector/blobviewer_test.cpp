// The blob viewer as this program shows it: no column, the blank panel, the display choice.
#include "tests/ui/inspector/inspectortestenv.h"

#include "ui/blobviewer.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>

namespace {

// Returns the first action of the menu whose text equals the caption exactly, or null when none
// does.
QAction *Item(QMenu *menu, const QString &caption)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == caption)
            return action;
    }
    return nullptr;
}

TEST(BlobViewer, ShowsNoColumnAndFollowsTheDisplayChoice)
{
    EnsureTestApplication();
    // The QPointer turns null once the form is deleted, which is how the end of the test sees that
    // closing destroyed it.
    QPointer<TBlobForm> form = new TBlobForm;
    form->show();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Column: <none>"));
    // With no column given, a new form starts on the Memory display with the blank panel in front.
    EXPECT_EQ(form->DisplayType(), TBlobDisplay::Memory);
    EXPECT_EQ(form->FrontControl(), form->BlankPanel());

    const struct {
        const char *item;
        TBlobDisplay type;
        const char *front;
    } cases[] = {
        {"Show as Text", TBlobDisplay::Text, "BlobMemo"},
        {"Show as Graphic", TBlobDisplay::Graphic, "BlobGraphic"},
        {"Show as Default", TBlobDisplay::Default, "BlankPanel"},
    };
    // Each choice must set the display type, check its own item and bring the named control to the
    // front.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.item);
        QAction *item = Item(form->PopupMenu(), QString::fromLatin1(c.item));
        ASSERT_NE(item, nullptr);
        item->trigger();
        EXPECT_EQ(form->DisplayType(), c.type);
        EXPECT_TRUE(item->isChecked());
        EXPECT_EQ(form->FrontControl()->objectName(), QString::fromLatin1(c.front));
    }
    // Memory is the starting type, yet the menu does not offer it.
    EXPECT_FALSE(Item(form->PopupMenu(), QStringLiteral("Show as Memory"))->isVisible());

    Item(form->PopupMenu(), QStringLiteral("Always On Top"))->trigger();
    EXPECT_TRUE(form->OnTop());
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);

    // The spy is attached before closing so the single closed signal is counted.
    QSignalSpy closed(form.data(), &TBlobForm::closed);
    form->close();
    QApplication::processEvents();
    // Deferred deletions are sent explicitly because processing events here does not run them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
    EXPECT_EQ(closed.count(), 1);
}

}  // namespace
