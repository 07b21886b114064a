#include "options/schemelist.h"

#include "app/runtimeerror.h"

#include <string>

SchemeList::SchemeList(const QStringList &entries, QWidget *parent)
    : QComboBox(parent)
{
    setEditable(false);
    addItems(entries);
    setCurrentIndex(-1);
    // activated comes for every pick by mouse, keys or wheel, even of the
    // entry already shown; code selections are reported by setListIndex.
    connect(this, &QComboBox::activated, this, &SchemeList::picked);
}

void SchemeList::setListIndex(int index)
{
    if (index < -1 || index >= count()) {
        throw RuntimeError(RuntimeError::InvalidArgument,
                           objectName().toStdString() + ": no entry " + std::to_string(index));
    }
    if (index == currentIndex())
        return;
    setCurrentIndex(index);
    Q_EMIT picked(index);
}
