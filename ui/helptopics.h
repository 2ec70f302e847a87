#pragma once

// Where each help context of the program is explained: a page of the help embedded in the
// program and an anchor on it. Context 0 is the contents.

#include "framework/helpcontexts.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

struct THelpTopic {
    int Context;
    const char *Page;
    const char *Anchor;
    const char *Title;  // the index entry
};

// Every help context with its page, anchor and index entry.
const QList<THelpTopic> &HelpTopics();
// The topic of a context; the contents for 0 and for a context without a topic.
THelpTopic HelpTopicOf(THelpContext context);
bool HasHelpTopic(THelpContext context);
// "qrc:/help/page.html#anchor".
QUrl HelpUrl(const THelpTopic &topic);
// The help pages in the order of the contents.
QStringList HelpPages();
// The HTML of a page ("index.html"); empty when there is none.
QString HelpPageText(const QString &page);
