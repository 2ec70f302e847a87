#pragma once

// TBlobForm, "Blob Explorer": a small non-modal window that shows the current cell of the data
// grid it follows (the Data or Enter SQL page's) as text or picture, switching as the user
// moves in the grid; without a grid it shows its blank panel with the caption for no column.
// Text edited in it, and a picture pasted or a file loaded into it, go back to the grid's row
// when the user moves on or closes it, while the grid allows editing. Its context menu chooses
// how a column is shown and whether the window stays on top, and loads, pastes and saves the
// value.

#include <QAbstractItemView>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QWidget>

#include <optional>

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
    // Follows grid (nullptr: none): an edit of the cell shown before goes back first.
    void Follow(QAbstractItemView *grid);
    QAbstractItemView *Grid() const { return m_grid; }
    // Shows the followed grid's current cell: the caption names its column; text, picture or
    // the blank panel by the display type and the cell's value.
    void ShowColumn();
    // Puts edited text, or the bytes loaded or pasted, back into the row of the cell shown,
    // when its grid allows editing.
    void WriteBack();
    // The cell shown takes the file's bytes (a binary column) or text (errors go to the error
    // handler; false then); written back as an edit is.
    bool LoadFromFile(const QString &path);
    // The cell shown takes the clipboard's picture, as PNG (a binary column).
    bool PastePicture();
    // Writes the whole value of the cell shown to the file (bytes, or text as UTF-8).
    bool SaveToFile(const QString &path);
    // Whether the cell shown can take a loaded or pasted value now.
    bool CanChange() const;
    QPlainTextEdit *Memo() const { return m_memo; }
    QLabel *Graphic() const { return m_graphic; }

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
    // Shows bytes waiting to be written back: a picture, or the blank panel.
    void ShowLoaded();
    void UpdateItems();

    QStackedLayout *m_stack;
    QLabel *m_graphic;
    QPlainTextEdit *m_memo;
    QFrame *m_blank;
    QMenu *m_menu;
    QAction *m_onTopItem;
    QList<QPair<TBlobDisplay, QAction *>> m_displayItems;
    QString m_settingsKey;
    QPointer<QAbstractItemView> m_grid;
    QAction *m_loadItem;
    QAction *m_pasteItem;
    QAction *m_saveItem;
    QPersistentModelIndex m_shown;       // the cell the memo, picture or blank panel shows
    std::optional<QByteArray> m_loaded;  // bytes loaded or pasted, not yet written back
    bool m_onTop = false;
    TBlobDisplay m_displayType = TBlobDisplay::Memory;
};
