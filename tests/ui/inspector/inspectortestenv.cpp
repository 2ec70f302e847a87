/*
 * Builds the window that the property-inspector tests drive: one QApplication for the whole test
 * program, then for each test a window holding a line edit, the inspector and a second line edit,
 * stacked top to bottom. SetUp creates the application before the engine trees' own SetUp runs.
 * TearDown destroys the window before those trees are torn down. Key and Type send input to
 * whichever widget has the focus, so they follow the focus as it moves inside the inspector. GoTo
 * changes the current row only by pressing keys, which exercises the same path a user takes.
 */
#include "tests/ui/inspector/inspectortestenv.h"

#include "framework/exploreobject.h"
#include "framework/property.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QVBoxLayout>

void EnsureTestApplication()
{
    // argc and argv are static because QApplication keeps referring to them for as long as it
    // exists.
    static int argc = 1;
    static char name[] = "inspector_tests";
    static char *argv[] = {name, nullptr};
    // The application is created on the first call, reused by every later test and never deleted,
    // so it outlives all fixtures.
    static QApplication *app = new QApplication(argc, argv);
    Q_UNUSED(app);
}

void TInspectorTest::SetUp()
{
    EnsureTestApplication();
    TTreeTest::SetUp();
    m_window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(m_window.get());
    m_before = new QLineEdit(m_window.get());
    m_before->setObjectName(QStringLiteral("Before"));
    m_box = new TPropExplBox(m_window.get());
    m_box->setObjectName(QStringLiteral("PropList"));
    m_after = new QLineEdit(m_window.get());
    m_after->setObjectName(QStringLiteral("After"));
    layout->addWidget(m_before);
    layout->addWidget(m_box);
    layout->addWidget(m_after);
    m_window->resize(420, 320);
    m_window->show();
    // The window is made active and pending events are processed. Later setFocus calls and
    // QApplication::focusWidget then see a focused widget in this window.
    QApplication::setActiveWindow(m_window.get());
    QApplication::processEvents();
}

void TInspectorTest::TearDown()
{
    // Resetting the window deletes the inspector and both line edits, which are its children. This
    // happens before TTreeTest::TearDown, while the nodes whose properties the inspector shows
    // still exist.
    m_window.reset();
    TTreeTest::TearDown();
}

void TInspectorTest::Show(TExploreObject *node)
{
    m_box->ShowProperties(node->Properties());
    m_box->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
}

QStringList TInspectorTest::Rows() const
{
    QStringList rows;
    for (int i = 0; i < m_box->Count(); ++i)
        rows << m_box->Item(i)->Name() + QLatin1Char('=') + m_box->Item(i)->Value();
    return rows;
}

void TInspectorTest::GoTo(const QString &name)
{
    // A negative result means no row has that name, and the ASSERT stops GoTo there.
    const int target = m_box->FindByName(name);
    ASSERT_GE(target, 0) << name.toStdString();
    // At most one of the two loops runs, and each key press moves one row. From row 2 to target 5
    // takes three Down presses.
    while (m_box->CurrentIndex() < target)
        Key(Qt::Key_Down);
    while (m_box->CurrentIndex() > target)
        Key(Qt::Key_Up);
}

void TInspectorTest::Key(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    // After Show, the focused widget is the inspector's value editor, so keys go there unless the
    // focus has moved.
    QWidget *target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, key, modifiers);
}

void TInspectorTest::Type(const QString &text)
{
    QWidget *target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClicks(target, text);
}

void TInspectorTest::Screenshot(const QString &name)
{
    QDir().mkpath(QStringLiteral(MYR_SCREENSHOT_DIR));
    QApplication::processEvents();
    m_window->grab().save(QStringLiteral(MYR_SCREENSHOT_DIR "/") + name + QStringLiteral(".png"));
}
