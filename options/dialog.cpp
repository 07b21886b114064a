#include "dialog.h"

#include <QPointer>

Dialog *Dialog::instance()
{
    static QPointer<Dialog> dialog;
    if (!dialog)
        dialog = new Dialog;
    return dialog;
}

Dialog::Dialog() = default;

void Dialog::LoadThing() {}

void Dialog::Save(const std::string &) {}

bool Dialog::randomColorsSelected() const
{
    return false;
}
