#pragma once

// TBlobForm, "Blob Explorer": a small non-modal window that shows the current column of a
// data grid as text or picture. This program offers no data grid, so the window shows its
// blank panel with the caption for no column; its context menu chooses how a column would be
// shown and whether the window stays on top.

#include <QWidget>

class QActionGroup;
class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QStackedLayout;

// How a column is shown: the field-type codes of untyped, memo and graphic blob fields.
enum class TBlobDisplay : int { Default = 0, Memory = 15, Text = 16, Graphic = 17 };

class TBlobForm : public QWidget {
    Q_OBJECT
public:
    // settingsKey: the program's settings key; the viewer's settings ("BlobX.*" in "ZaVForm")
    // are read now and written when it is destroyed. Empty: none.
    explicit TBlobForm(QWidget *parent = nullptr, const QString &settingsKey = QString());
    ~TBlobForm() override;

    bool OnTop() const { return m_onTop; }
    void SetOnTop(bool on);
    TBlobDisplay DisplayType() const { return m_displayType; }
    void SetDisplayType(TBlobDisplay type);
    // Shows the column (none in this program): the caption names it, the blank panel shows.
    void ShowColumn();

    QMenu *PopupMenu() const { return m_menu; }
    QWidget *FrontControl() const;
    QFrame *BlankPanel() const { return m_blank; }

signals:
    // The window is going away (the main window releases its button and menu check).
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void LoadSettings();
    void StoreSettings();
    QAction *AddDisplayItem(const QString &caption, TBlobDisplay type, QActionGroup *group);

    QStackedLayout *m_stack;
    QLabel *m_graphic;
    QPlainTextEdit *m_memo;
    QFrame *m_blank;
    QMenu *m_menu;
    QAction *m_onTopItem;
    QList<QPair<TBlobDisplay, QAction *>> m_displayItems;
    QString m_settingsKey;
    bool m_onTop = false;
    TBlobDisplay m_displayType = TBlobDisplay::Memory;
};
