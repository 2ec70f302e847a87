// The help: every help context the program uses has a page and an anchor on it, the help
// window opens there, and its contents, index and search lead to pages.
#include "tests/ui/inspector/inspectortestenv.h"

#include "ui/helptopics.h"
#include "ui/helpwindow.h"

#include "config/system.h"
#include "databases/databases.h"
#include "databases/db.h"
#include "framework/actions.h"

#include <QApplication>
#include <QListWidget>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTreeWidget>

namespace {

// Every topic's page exists and holds its anchor; every link between pages leads to a page
// and anchor that exist.
TEST(HelpTopics, EveryContextResolvesToAnExistingPageAndAnchor)
{
    // The page text is looked up by the topic's page name, and an empty text counts as a missing
    // page. The ASSERT ends the test at the first missing page, because checking an anchor on an
    // empty page would add nothing.
    for (const THelpTopic &topic : HelpTopics()) {
        SCOPED_TRACE(topic.Context);
        const QString html = HelpPageText(QString::fromLatin1(topic.Page));
        ASSERT_FALSE(html.isEmpty()) << topic.Page;
        // The anchor must appear as the literal attribute text name="anchor" in the page's HTML.
        EXPECT_TRUE(
            html.contains(QStringLiteral("name=\"%1\"").arg(QString::fromLatin1(topic.Anchor))))
            << topic.Page << "#" << topic.Anchor;
    }
    // Capture 1 is a page name of lowercase letters ending in .html, and capture 2 is an optional
    // #fragment of lowercase letters and digits. Only links written in this form are followed. The
    // pattern is static, so it is compiled once.
    static const QRegularExpression link(
        QStringLiteral("href=\"([a-z]+\\.html)(?:#([a-z0-9]+))?\""));
    for (const QString &page : HelpPages()) {
        // globalMatch visits every link in the page in order. For example,
        // href="drivers.html#odbc" gives the page drivers.html and the anchor odbc.
        for (auto it = link.globalMatch(HelpPageText(page)); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            SCOPED_TRACE((page + QStringLiteral(" -> ") + m.captured(0)).toStdString());
            const QString target = HelpPageText(m.captured(1));
            ASSERT_FALSE(target.isEmpty());
            // A link without a fragment only needs its target page to exist.
            if (!m.captured(2).isEmpty()) {
                EXPECT_TRUE(target.contains(QStringLiteral("name=\"%1\"").arg(m.captured(2))));
            }
        }
    }
}

class HelpTest : public TInspectorTest {};

// The help contexts the live trees and the registered actions carry all have a topic.
TEST_F(HelpTest, ContextsOfTheTreesAndActionsHaveTopics)
{
    // The nodes checked are the databases root, the DEMO alias, four nodes under the
    // configuration's System branch, and every child of Drivers/Native.
    QList<TExploreObject *> nodes{Databases(), Alias(QStringLiteral("DEMO"))};
    TExploreObject *config = Config();
    for (const QString &path :
         {QStringLiteral("System/INIT"), QStringLiteral("System/Formats/Date"),
          QStringLiteral("System/Formats/Time"), QStringLiteral("System/Formats/Number")}) {
        // Each path is walked one name at a time from the configuration root.
        // "System/Formats/Date" becomes Child(Child(Child(config, "System"), "Formats"), "Date").
        TExploreObject *node = config;
        for (const QString &step : path.split(QLatin1Char('/')))
            node = Child(node, step);
        nodes << node;
    }
    TExploreObject *native =
        Child(Child(config, QStringLiteral("Drivers")), QStringLiteral("Native"));
    for (const QString &name : ChildNames(native))
        nodes << Child(native, name);
    int checked = 0;
    for (TExploreObject *node : nodes) {
        SCOPED_TRACE(node->Name().toStdString());
        // Nodes without a help context are skipped, and only nodes that have one are counted.
        if (node->HelpContext() != THelpContext::None) {
            EXPECT_TRUE(HasHelpTopic(node->HelpContext()));
            ++checked;
        }
        TEActions *actions = node->GetActions();
        // The loop body is skipped when GetActions returns null. Action contexts are checked but
        // not added to the count.
        for (int i = 0; actions && i < actions->Count(); ++i) {
            const THelpContext context = actions->Item(i)->HelpContext();
            if (context != THelpContext::None) {
                EXPECT_TRUE(HasHelpTopic(context)) << actions->Item(i)->Caption().toStdString();
            }
        }
    }
    // Requiring more than ten checked nodes keeps the test from passing when almost none of the
    // listed nodes carry a context.
    EXPECT_GT(checked, 10);
}

TEST_F(HelpTest, WindowOpensTheTopicAndFindsPagesByIndexAndSearch)
{
    THelpWindow window;
    window.resize(700, 480);
    // Each case gives a context number and the page and anchor the browser must show after
    // ShowContext. The page is compared by file name only, and the anchor by the URL fragment.
    const struct {
        int context;
        const char *page;
        const char *anchor;
    } cases[] = {{0, "index.html", "contents"},
                 {1020, "pages.html", "definition"},
                 {4039, "drivers.html", "odbc"},
                 {4009, "messages.html", "m4009"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.context);
        window.ShowContext(THelpContext{c.context});
        EXPECT_EQ(window.Browser()->source().fileName(), QString::fromLatin1(c.page));
        EXPECT_EQ(window.Browser()->source().fragment(), QString::fromLatin1(c.anchor));
        // Non-empty plain text shows that the page was actually loaded, not only that the source
        // URL was set.
        EXPECT_FALSE(window.Browser()->toPlainText().isEmpty());
    }
    // The window is grabbed at 700x480 and again at 420x320. processEvents lets the resize take
    // effect before the second grab.
    window.grab().save(QStringLiteral(MYR_SCREENSHOT_DIR "/help-700.png"));
    window.resize(420, 320);
    QApplication::processEvents();
    window.grab().save(QStringLiteral(MYR_SCREENSHOT_DIR "/help-420.png"));

    // Typing the prefix into the index filter must make the first matching entry current: "Merge
    // f" selects "Merge failed". Emitting returnPressed opens that entry's anchor in the browser.
    window.IndexFilter()->setText(QStringLiteral("Merge f"));
    ASSERT_NE(window.IndexList()->currentItem(), nullptr);
    EXPECT_EQ(window.IndexList()->currentItem()->text(), QStringLiteral("Merge failed"));
    emit window.IndexFilter()->returnPressed();
    EXPECT_EQ(window.Browser()->source().fragment(), QStringLiteral("m4010"));

    // The search runs through Search() rather than a key press. "NET DIR" must match exactly one
    // page, listed as "Drivers".
    window.SearchText()->setText(QStringLiteral("NET DIR"));
    window.Search();
    ASSERT_EQ(window.SearchResults()->count(), 1);
    EXPECT_EQ(window.SearchResults()->item(0)->text(), QStringLiteral("Drivers"));
}

}  // namespace
