#pragma once

// TListButton: a small square button that drops down a pop-up list (TPopupListBox) below or,
// when there is no room on the screen, above itself. A plain click on the button while no
// list can be shown is its click event; pressing, dragging into the list and releasing over
// an item picks that item in one move. The button knows nothing of properties.

#include <QListWidget>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

class TListButton;

enum class TDropAlign { daLeft, daRight };

// The pop-up list of a TListButton: a top-level pop-up window that follows the mouse,
// accepts on Enter or a release inside it and cancels on Esc or a release outside.
class TPopupListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TPopupListBox(TListButton *button);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    friend class TListButton;
    bool ContainsGlobal(const QPoint &global) const;
    void SelectAt(const QPoint &global);

    TListButton *m_button;
    // The release of the press that opened the list is still to come.
    bool m_openingPress = false;
};

class TListButton : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool AutoWidth READ AutoWidth WRITE SetAutoWidth)
    Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
    Q_PROPERTY(int ListWidth READ ListWidth WRITE SetListWidth)
    Q_PROPERTY(int MaxListWidth READ MaxListWidth WRITE SetMaxListWidth)
    Q_PROPERTY(int MinListWidth READ MinListWidth WRITE SetMinListWidth)
    Q_PROPERTY(bool Sorted READ Sorted WRITE SetSorted)
public:
    explicit TListButton(QWidget *parent = nullptr);
    ~TListButton() override;

    bool AutoWidth() const { return m_autoWidth; }
    void SetAutoWidth(bool on) { m_autoWidth = on; }
    TDropAlign DropAlign() const { return m_dropAlign; }
    void SetDropAlign(TDropAlign align) { m_dropAlign = align; }
    const QPixmap &Glyph() const { return m_glyph; }
    void SetGlyph(const QPixmap &glyph);
    QStringList Items() const;
    void SetItems(const QStringList &items);
    void AddItem(const QString &text);
    void ClearItems();
    int ItemIndex() const;
    void SetItemIndex(int index);
    int ListWidth() const { return m_listWidth; }
    // Writing the width turns AutoWidth off.
    void SetListWidth(int width);
    int MaxListWidth() const { return m_maxListWidth; }
    void SetMaxListWidth(int width) { m_maxListWidth = width; }
    int MinListWidth() const { return m_minListWidth; }
    void SetMinListWidth(int width) { m_minListWidth = width; }
    bool Sorted() const { return m_sorted; }
    void SetSorted(bool sorted);

    TPopupListBox *List() const { return m_list; }
    bool ListShown() const;
    bool Pressed() const { return m_pressed; }

    // Shows the list unless it is shown or the dropDown handler refuses.
    void DropDown();
    // Hides a shown list; accepted with a selected item, otherwise cancelled.
    void CloseUp(bool accept);

    // The system's combo-box arrow, the default glyph.
    static QPixmap DefaultGlyph();

signals:
    // Asked before the list drops down; setting *canDrop to false refuses.
    void dropDown(bool *canDrop);
    void accepted();
    void cancelled();
    // Pressed and released while no list could be shown.
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    friend class TPopupListBox;
    void SetPressed(bool pressed);
    // The list's outer width: ListWidth, or computed from the items with AutoWidth.
    int ComputeListWidth() const;

    TPopupListBox *m_list;
    QPixmap m_glyph;
    bool m_defaultGlyph = true;
    bool m_autoWidth = false;
    TDropAlign m_dropAlign = TDropAlign::daLeft;
    int m_listWidth = 100;
    int m_maxListWidth = 0;
    int m_minListWidth = 0;
    bool m_sorted = true;
    bool m_pressed = false;
    bool m_tracking = false;
    // CloseUp is hiding the list (a hide from elsewhere is a cancel).
    bool m_closing = false;
};
