#ifndef VRILLANE_ACCESSIBLEFACTORY_H
#define VRILLANE_ACCESSIBLEFACTORY_H

#include <QAccessibleInterface>
#include <QLatin1String>
#include <QObject>
#include <QString>

// For QAccessible::installFactory: gives every Control its own accessible
// interface, Interface(Control *), and leaves other classes to Qt.
template <typename Control, typename Interface>
QAccessibleInterface *accessibleFactory(const QString &className, QObject *object)
{
    if (className != QLatin1String(Control::staticMetaObject.className()))
        return nullptr;
    Control *control = qobject_cast<Control *>(object);
    return control ? new Interface(control) : nullptr;
}

#endif
