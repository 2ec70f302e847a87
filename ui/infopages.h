#pragma once

// TInfoPages: the right-hand side of the main window, a title line over the information pages
// of the node shown ("Definition", "Summary", "Text", "Data", "Enter SQL"). A page is offered
// only when the node has something for it; the Definition page is the property inspector.

#include <QMetaObject>
#include <QPersistentModelIndex>
#include <QWidget>

#include <functional>

class QAbstractItemModel;
class QAbstractItemView;
class QLabel;
class QCheckBox;
class QLineEdit;
class QListView;
class QMenu;
class QStackedWidget;
class QStandardItemModel;
class QTreeView;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTabWidget;
class TAdminContext;
class TEProperty;
class TExploreObject;
class TPropExplBox;
class TDataPage;
class TDatabase;
class TSqlPage;

// A framed line of text above a panel (the tree's description, the page's title).
QLabel *InfoLine(QWidget *parent, const char *name);

class TInfoPages : public QWidget {
    Q_OBJECT

public:
    // The pages, in their fixed order.
    enum Page { PageDefinition, PageSummary, PageText, PageData, PageSQL, PageCount };

    explicit TInfoPages(QWidget *parent = nullptr);

    // The object shown: none once its row leaves its tree.
    TExploreObject *Shown() const;
    const QPersistentModelIndex &ShownRow() const { return m_shown; }
    TPropExplBox *Definition() const { return m_definition; }
    QTabWidget *Tabs() const { return m_pages; }
    QSplitter *TextSplitter() const { return m_textSplitter; }
    QPlainTextEdit *DefinitionMemo() const { return m_definitionMemo; }
    QPlainTextEdit *EditsMemo() const { return m_editsMemo; }
    // Whether the Text page shows its lower pane, the changes typed and not yet applied, for
    // an object whose text can be edited (the View setting); other objects never show it.
    void SetEditsShown(bool shown);
    // The Data page (a table's rows) and the Enter SQL page (statements on its alias).
    TDataPage *DataPage() const { return m_dataPage; }
    TSqlPage *SqlPage() const { return m_sqlPage; }
    // The grid of the page in front (Data or Enter SQL), or null.
    QAbstractItemView *CurrentGrid() const;
    int CurrentPage() const;
    bool IsPageShown(Page page) const;
    // True while the pages fill themselves (their own signals are not the user's).
    bool Filling() const { return m_filling; }

    // Empties every page and the title; the shown object stays.
    void Clear();
    // Empties the inspector: its rows refer to properties that are going away.
    void ClearRows();
    // Shows the object of a tree's row (invalid: nothing) on the pages it offers; the page open
    // before stays open when it is of the same class as the object shown before.
    // rawAttributes: every property row. When the row leaves its tree (or the tree goes), the
    // pages let the object go, empty the inspector and say so (shownLeft).
    void ShowObject(const QModelIndex &row, bool rawAttributes);
    void ShowPage(int page);
    void SetPageShown(Page page, bool shown);
    void SetTitle(const QString &text);
    // The Definition page's "Test Connection" button: shown for an alias, enabled once the
    // engine holds it.
    void SetTestConnectionOffered(bool shown, bool enabled);
    QPushButton *TestConnectionButton() const { return m_testConnection; }
    // The filter over the inspector's rows: a text found in the row's name or value (without
    // regard to case), and "Show changed only" (pending, or unlike the default). Both stay
    // set as other nodes are shown.
    QLineEdit *FilterBox() const { return m_filter; }
    QCheckBox *ChangedOnlyBox() const { return m_changedOnly; }
    // "Save Text to File...": the focused text of the Text page.
    void SaveText();

    // The Summary page's view style (the "View" submenu): large icons, small icons, list, or
    // detail (a column per property the set's objects show); and whether icons arrange
    // themselves. Both are window settings ("ZaV.ViewStyle", "ZaV.AutoArrange").
    enum ViewStyle { LargeIcons, SmallIcons, List, Detail };
    int SummaryStyle() const { return m_viewStyle; }
    void SetSummaryStyle(int style);
    bool AutoArrange() const { return m_autoArrange; }
    void SetAutoArrange(bool on);
    // The list shown by the current style (for tests and screenshots).
    QWidget *SummaryWidget() const;
    QStandardItemModel *SummaryModel() const { return m_summaryModel; }
    // The Summary page's context menu: the "View" submenu and "Auto Arrange".
    QMenu *SummaryMenu() const { return m_summaryMenu; }

    // Around the inspector's fill: a refresh it asks for is not needed afterwards.
    std::function<void()> FillStarted;
    std::function<void()> FillEnded;

signals:
    // The description of the inspector's current row.
    void descriptionChanged(const QString &text);
    // The Definition page's "Test Connection" button was pressed.
    void testConnectionRequested();
    // Another page came to the front (the grid the blob viewer follows may change).
    void currentGridChanged();
    // A long text or binary cell of a grid was opened.
    void blobRequested();
    // A Summary item was double-clicked: the child of the shown set of that name.
    void summaryShowInTree(const QString &name);
    // The row shown left its tree: the pages show nothing until they are filled again.
    void shownLeft();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *BuildDefinitionPage();
    QWidget *BuildTextPage();
    QWidget *BuildSummaryPage();
    // The page a widget of the tab widget is (-1: none).
    int PageOf(const QWidget *widget) const;
    // Shows the description of the inspector's current row in the status bar.
    void Describe(TEProperty *property);
    void FillInspector(TExploreObject *object);
    bool PassesFilter(TEProperty *property) const;
    void FilterChanged();
    void FillText(TExploreObject *object);
    void FillSummary(TExploreObject *object);
    // The Data and Enter SQL pages follow the open database of x's alias; leaving one with a
    // transaction open asks first.
    void BindDataPages(TExploreObject *x);
    void UnbindDataPages();
    // Follows the model of the row shown: rows removed, a reset, the model's end.
    void FollowModel(const QAbstractItemModel *model);
    void RowsLeaving(const QModelIndex &parent, int first, int last);
    void LetShownGo();

    QPersistentModelIndex m_shown;
    const QAbstractItemModel *m_followed = nullptr;
    QList<QMetaObject::Connection> m_modelConnections;
    const void *m_lastShownClass = nullptr;
    bool m_filling = false;
    bool m_rawAttributes = false;
    QLabel *m_title = nullptr;
    QTabWidget *m_pages = nullptr;
    TPropExplBox *m_definition = nullptr;
    QPushButton *m_testConnection = nullptr;
    QLineEdit *m_filter = nullptr;
    QCheckBox *m_changedOnly = nullptr;
    QStackedWidget *m_summary = nullptr;
    QStandardItemModel *m_summaryModel = nullptr;
    QListView *m_summaryList = nullptr;
    QTreeView *m_summaryDetail = nullptr;
    QMenu *m_summaryMenu = nullptr;
    int m_viewStyle = Detail;
    bool m_autoArrange = false;
    bool m_editsShown = true;
    QPlainTextEdit *m_definitionMemo = nullptr;
    QPlainTextEdit *m_editsMemo = nullptr;
    QSplitter *m_textSplitter = nullptr;
    TDataPage *m_dataPage = nullptr;
    TSqlPage *m_sqlPage = nullptr;
    TDatabase *m_pagesDatabase = nullptr;     // the database the Data and Enter SQL pages use
    TAdminContext *m_pagesContext = nullptr;  // and the context of its alias
    QString m_dataTable;                      // schema and name of the table the Data page shows
    QWidget *m_pageWidgets[PageCount] = {};
    QString m_captions[PageCount];
};
