/*
 * Gives TLabelledComboBox an accessibility interface with the combo box role. It reports as value
 * the line edit's text or the current item, offers the popup view and, while editable, the line
 * edit as children, and maps both of its actions to opening or closing the popup. The constructor
 * installs the factory once and sets the label as the accessible name. Qt then asks the factory
 * whenever it needs an interface for an object.
 */
#include "ui/labelledcombobox.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QLineEdit>

namespace {

class TLabelledComboBoxAccessible : public QAccessibleWidget {
public:
    explicit TLabelledComboBoxAccessible(QComboBox *box)
        : QAccessibleWidget(box, QAccessible::ComboBox)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            // The widget's own name, else what the label relation names.
            return QAccessibleWidget::text(t);
        case QAccessible::Value:
            // Editable: the line edit's text, which may be typed text not in the list; otherwise
            // the selected item's text.
            return Box()->isEditable() ? Box()->lineEdit()->text() : Box()->currentText();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    // Child 0 is always the popup view; child 1 is the line edit and exists only while the box is
    // editable.
    int childCount() const override { return Box()->isEditable() ? 2 : 1; }
    QAccessibleInterface *child(int index) const override
    {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(Box()->view());
        if (index == 1 && Box()->isEditable())
            return QAccessible::queryAccessibleInterface(Box()->lineEdit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        if (child->object() == Box()->view())
            return 0;
        if (Box()->isEditable() && child->object() == Box()->lineEdit())
            return 1;
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // x and y are screen coordinates, so the line edit's rectangle is mapped to global first;
        // a line edit at (100,50) sized 80x20 contains (150,60).
        if (Box()->isEditable() &&
            QRect(Box()->lineEdit()->mapToGlobal(QPoint()), Box()->lineEdit()->size())
                .contains(x, y))
            return child(1);
        return nullptr;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString &action) override
    {
        if (action != showMenuAction() && action != pressAction())
            return;
        // Both actions toggle: an open popup closes and a closed one opens.
        if (Box()->view()->isVisible())
            Box()->hidePopup();
        else
            Box()->showPopup();
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QComboBox *Box() const { return static_cast<QComboBox *>(object()); }
};

QAccessibleInterface *LabelledComboBoxFactory(const QString &key, QObject *object)
{
    // Qt passes class names as keys; returning null for others leaves them to other factories or
    // the default interfaces.
    if (key == QLatin1String(TLabelledComboBox::staticMetaObject.className()))
        return new TLabelledComboBoxAccessible(static_cast<QComboBox *>(object));
    return nullptr;
}

}  // namespace

TLabelledComboBox::TLabelledComboBox(const QString &label, QWidget *parent) : QComboBox(parent)
{
    // The static's initializer runs only on the first box built, so the factory is installed once
    // however many boxes exist.
    static const bool installed = [] {
        QAccessible::installFactory(LabelledComboBoxFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setAccessibleName(label);
}
