#pragma once

// A property inspector in a small window of its own, beside a line edit that takes the focus
// when the inspector is left, on the trees of a real engine.

#include "tests/databases/treetestenv.h"

#include "ui/propexplbox.h"

#include <QLineEdit>
#include <QWidget>

#include <memory>

class TInspectorTest : public TTreeTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Shows node's properties and gives the inspector the focus.
    void Show(TExploreObject *node);
    // The rows as the user sees them: "Name=Value".
    QStringList Rows() const;
    // Makes the row named name current by key presses in the value editor.
    void GoTo(const QString &name);
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void Type(const QString &text);
    // Saves the window's picture under the screenshot directory.
    void Screenshot(const QString &name);

    std::unique_ptr<QWidget> m_window;
    TPropExplBox *m_box = nullptr;
    QLineEdit *m_before = nullptr;
    QLineEdit *m_after = nullptr;
};

// The test program's one QApplication.
void EnsureTestApplication();
