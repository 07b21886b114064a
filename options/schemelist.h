#ifndef VRILLANE_SCHEMELIST_H
#define VRILLANE_SCHEMELIST_H

#include <QComboBox>

// A drop-down list that can only be picked from. It reports every pick of
// the user, and a selection by code only when it changes the entry.
class SchemeList : public QComboBox
{
    Q_OBJECT

public:
    explicit SchemeList(const QStringList &entries, QWidget *parent = nullptr);

    // -1 for no entry.
    int ListIndex() const { return currentIndex(); }
    // Refuses an index outside -1..count() - 1 with RuntimeError, where the
    // plain combo box would quietly select nothing.
    void setListIndex(int index);

Q_SIGNALS:
    void picked(int index);
};

#endif
