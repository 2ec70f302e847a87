#pragma once

// The program's application object: an exception that a widget's event handler lets through
// is reported by the application's error handler, and the event loop goes on.

#include <QApplication>

class TMyrApplication : public QApplication {
public:
    TMyrApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
