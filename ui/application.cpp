/*
 * Wraps event delivery in a catch-all: an exception escaping a handler goes to HandleException,
 * and notify returns false.
 */
#include "ui/application.h"

#include "ui/errorhandler.h"

TMyrApplication::TMyrApplication(int &argc, char **argv) : QApplication(argc, argv)
{
}

bool TMyrApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleException(std::current_exception());
        return false;
    }
}
