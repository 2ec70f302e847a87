#pragma once

// What every small form of the program shares: a dialog border (title and close button, no
// minimise or maximise), its button row with the exact captions, centring on the screen, and
// running an OK check whose error is reported and keeps the form open.

#include "framework/helpcontexts.h"

#include <QSize>
#include <QString>
#include <Qt>

#include <functional>
#include <initializer_list>

class QBoxLayout;
class QDialog;
class QPushButton;
class QWidget;

// Dialog-bordered: a title and a close button, no minimise or maximise button.
inline constexpr Qt::WindowFlags kDialogFlags = Qt::Dialog | Qt::CustomizeWindowHint |
                                                Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                                Qt::WindowCloseButtonHint;

// One button of a form's button row: its object name and caption.
struct TFormButton {
    const char *Name;
    QString Caption;
};

// The buttons of a form: OK (default; closes with OK unless the form takes its clicked signal),
// Cancel (closes with Cancel; none when its name is null) and Help (opens the help topic of
// helpContext through the user interface).
struct TFormButtons {
    QPushButton *Ok = nullptr;
    QPushButton *Cancel = nullptr;
    QPushButton *Help = nullptr;
};

// Adds the buttons to layout (a column or a row, as the form lays them out). With checkedOk
// the form connects OK itself (to run its check before closing).
TFormButtons AddFormButtons(QDialog &dialog, QBoxLayout *layout, const TFormButton &ok,
                            const TFormButton &cancel, const TFormButton &help,
                            THelpContext helpContext, bool checkedOk = false);

// Sizes the dialog to its layout (or to wanted, kept inside the screen), fixes that size (a
// fixed dialog border) and centres it on the screen it opens on.
void FixAndCentre(QDialog &dialog, QSize wanted = QSize());

// Chains the controls' tab order in the order given (null controls are left out).
void SetTabOrder(std::initializer_list<QWidget *> controls);

// Runs a form's OK check; an error it raises is reported as the application reports errors
// and counts as "stay open".
bool AcceptGuarded(const std::function<bool()> &accept);
