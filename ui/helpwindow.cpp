/*
 * A top-level help window built around a QTextBrowser that shows the embedded help pages. Three
 * tabs feed the browser: a contents tree parsed from the pages' titles and section headings, an
 * index list from the help topic table, and a full-text search over the pages. Every item keeps
 * its target URL under kUrlRole, and a click or an activation hands that URL to the browser.
 * Instance keeps one window for the program, and ShowContext turns a help context into a page and
 * brings the window up.
 */
#include "ui/helpwindow.h"

#include "ui/helptopics.h"
#include "ui/windowsettings.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kUrlRole = Qt::UserRole;

// Non-greedy, so the text of the first title element is taken. '.' matches no line break here, so
// the title must sit on one line, or the result is empty.
QString PageTitle(const QString &html)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("<title>(.*?)</title>")).match(html);
    return m.hasMatch() ? m.captured(1) : QString();
}

// QTextDocument parses the HTML, so tags and entities count neither as words in the search nor as
// text in the contents.
QString PlainText(const QString &html)
{
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

}  // namespace

THelpWindow::THelpWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("MYR Administrator Help"));
    resize(820, 560);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *tools = new QToolBar(this);
    layout->addWidget(tools);
    auto *splitter = new QSplitter(this);
    layout->addWidget(splitter);

    m_tabs = new QTabWidget(splitter);
    m_contents = new QTreeWidget(m_tabs);
    m_contents->setHeaderHidden(true);
    m_tabs->addTab(m_contents, QStringLiteral("&Contents"));

    auto *indexPage = new QWidget(m_tabs);
    auto *indexLayout = new QVBoxLayout(indexPage);
    m_indexFilter = new QLineEdit(indexPage);
    m_indexFilter->setPlaceholderText(QStringLiteral("Type a keyword"));
    m_index = new QListWidget(indexPage);
    indexLayout->addWidget(m_indexFilter);
    indexLayout->addWidget(m_index);
    m_tabs->addTab(indexPage, QStringLiteral("&Index"));

    auto *searchPage = new QWidget(m_tabs);
    auto *searchLayout = new QVBoxLayout(searchPage);
    auto *searchRow = new QHBoxLayout;
    m_searchText = new QLineEdit(searchPage);
    m_searchText->setPlaceholderText(QStringLiteral("Words to find"));
    auto *find = new QPushButton(QStringLiteral("&Find"), searchPage);
    searchRow->addWidget(m_searchText);
    searchRow->addWidget(find);
    m_results = new QListWidget(searchPage);
    searchLayout->addLayout(searchRow);
    searchLayout->addWidget(m_results);
    m_tabs->addTab(searchPage, QStringLiteral("&Search"));

    m_browser = new QTextBrowser(splitter);
    m_browser->setObjectName(QStringLiteral("HelpText"));
    m_browser->setOpenLinks(true);
    m_browser->setOpenExternalLinks(false);
    // Relative links inside a page resolve against the embedded ":/help" folder. Links are
    // followed inside the browser instead of being handed to the desktop.
    m_browser->setSearchPaths({QStringLiteral(":/help")});
    m_browser->document()->setDefaultStyleSheet(
        QStringLiteral("h1 { font-size: large; } h2 { font-size: medium; }"));
    splitter->setStretchFactor(1, 3);
    splitter->setSizes({220, 600});

    tools->addAction(QStringLiteral("Back"), m_browser, &QTextBrowser::backward);
    tools->addAction(QStringLiteral("Forward"), m_browser, &QTextBrowser::forward);
    tools->addAction(QStringLiteral("Contents"), this,
                     [this] { ShowContext(HelpContext::Contents); });

    // Filling reads every page through HelpPageText, which registers the help resources, so the
    // browser's qrc URLs resolve from here on.
    FillContents();
    FillIndex();
    const auto open = [this](QTreeWidgetItem *item) {
        if (item)
            m_browser->setSource(item->data(0, kUrlRole).toUrl());
    };
    connect(m_contents, &QTreeWidget::itemActivated, this, open);
    connect(m_contents, &QTreeWidget::itemClicked, this, open);
    const auto openListItem = [this](QListWidgetItem *item) {
        if (item)
            m_browser->setSource(item->data(kUrlRole).toUrl());
    };
    connect(m_index, &QListWidget::itemActivated, this, openListItem);
    connect(m_index, &QListWidget::itemClicked, this, openListItem);
    connect(m_results, &QListWidget::itemActivated, this, openListItem);
    connect(m_results, &QListWidget::itemClicked, this, openListItem);
    // Typing makes the first entry that starts with the text, ignoring case, the current row. An
    // empty text selects the first entry, and no match leaves the row where it was. Enter then
    // opens the current entry.
    connect(m_indexFilter, &QLineEdit::textChanged, this, [this](const QString &text) {
        for (int i = 0; i < m_index->count(); ++i) {
            if (m_index->item(i)->text().startsWith(text, Qt::CaseInsensitive)) {
                m_index->setCurrentRow(i);
                m_index->scrollToItem(m_index->item(i), QAbstractItemView::PositionAtTop);
                return;
            }
        }
    });
    connect(m_indexFilter, &QLineEdit::returnPressed, this,
            [this, openListItem] { openListItem(m_index->currentItem()); });
    connect(find, &QPushButton::clicked, this, &THelpWindow::Search);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    connect(m_searchText, &QLineEdit::returnPressed, this, &THelpWindow::Search);
}

THelpWindow *THelpWindow::Instance()
{
    // The QPointer becomes null if the window is ever deleted, and then the next call makes a new
    // one. WA_DeleteOnClose is off, so closing with Escape or the title bar only hides the window,
    // and its history and tabs stay.
    static QPointer<THelpWindow> window;
    if (!window) {
        window = new THelpWindow;
        window->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    return window;
}

void THelpWindow::ShowContext(THelpContext helpContext)
{
    m_browser->setSource(HelpUrl(HelpTopicOf(helpContext)));
    // Only the first showing sizes and places the window; later showings leave it where the user
    // put it.
    if (!m_placed) {
        m_placed = true;
        FitWindowOnScreen(*this, true);
    }
    show();
    raise();
    activateWindow();
}

void THelpWindow::FillContents()
{
    for (const QString &page : HelpPages()) {
        const QString html = HelpPageText(page);
        auto *top = new QTreeWidgetItem(m_contents, {PageTitle(html)});
        top->setData(0, kUrlRole, QUrl(QStringLiteral("qrc:/help/") + page));
        // A section is an h2 that starts with an empty named anchor. Its name becomes the URL
        // fragment, and its inner HTML, reduced to text, becomes the child's caption. Headings
        // written otherwise do not appear in the tree.
        static const QRegularExpression section(
            QStringLiteral("<h2><a name=\"([^\"]+)\"[^>]*></a>(.*?)</h2>"));
        for (auto it = section.globalMatch(html); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            QUrl url(QStringLiteral("qrc:/help/") + page);
            url.setFragment(m.captured(1));
            auto *child = new QTreeWidgetItem(top, {PlainText(m.captured(2))});
            child->setData(0, kUrlRole, url);
        }
    }
    m_contents->expandToDepth(0);
}

void THelpWindow::FillIndex()
{
    QList<QPair<QString, QUrl>> entries;
    for (const THelpTopic &topic : HelpTopics()) {
        // Context 0 is the contents and stays out of the index. Other contexts pointing at the
        // same page, such as the help contents entry, stay in.
        if (topic.Context != 0)
            entries.append({QString::fromLatin1(topic.Title), HelpUrl(topic)});
    }
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
        return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
    });
    for (const auto &[title, url] : entries) {
        auto *item = new QListWidgetItem(title, m_index);
        item->setData(kUrlRole, url);
    }
}

void THelpWindow::Search()
{
    m_results->clear();
    // Words are split on spaces only. A page is listed only if every word occurs somewhere in its
    // text, ignoring case. Pages are reported whole, in HelpPages order, not by section.
    const QStringList words = m_searchText->text().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return;
    for (const QString &page : HelpPages()) {
        const QString html = HelpPageText(page);
        const QString text = PlainText(html);
        const bool all = std::all_of(words.begin(), words.end(), [&text](const QString &w) {
            return text.contains(w, Qt::CaseInsensitive);
        });
        if (!all)
            continue;
        auto *item = new QListWidgetItem(PageTitle(html), m_results);
        item->setData(kUrlRole, QUrl(QStringLiteral("qrc:/help/") + page));
    }
    if (m_results->count() == 0)
        new QListWidgetItem(QStringLiteral("No topics found."), m_results);
}
