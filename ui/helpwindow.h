#pragma once

// The help window: the program's help pages, embedded in the program, in a text browser with
// a contents tree, a keyword index and a full-text search. One window serves every request.

#include "framework/helpcontexts.h"

#include <QWidget>

class QLineEdit;
class QListWidget;
class QTabWidget;
class QTextBrowser;
class QTreeWidget;

class THelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit THelpWindow(QWidget *parent = nullptr);

    // The program's help window, made on first use.
    static THelpWindow *Instance();
    // Shows the topic of a help context (0: the contents) and brings the window up.
    void ShowContext(THelpContext helpContext);

    QTextBrowser *Browser() const { return m_browser; }
    QTabWidget *Tabs() const { return m_tabs; }
    QListWidget *IndexList() const { return m_index; }
    QLineEdit *IndexFilter() const { return m_indexFilter; }
    QLineEdit *SearchText() const { return m_searchText; }
    QListWidget *SearchResults() const { return m_results; }
    // Runs the search for the words in the search box.
    void Search();

private:
    void FillContents();
    void FillIndex();

    QTabWidget *m_tabs;
    QTreeWidget *m_contents;
    QLineEdit *m_indexFilter;
    QListWidget *m_index;
    QLineEdit *m_searchText;
    QListWidget *m_results;
    QTextBrowser *m_browser;
    bool m_placed = false;  // sized and centred on the screen at its first showing
};
