#ifndef VRILLANE_OPTIONBUTTON_H
#define VRILLANE_OPTIONBUTTON_H

#include <QRadioButton>

// A radio button whose group is kept by its owner: a click selects it but
// never clears it, and code may clear every button of the group. It is a
// radio button to assistive technology too, which Qt would otherwise take
// for a check box, a checkable button outside any exclusive group.
class OptionButton : public QRadioButton
{
    Q_OBJECT

public:
    explicit OptionButton(const QString &text, QWidget *parent = nullptr);

protected:
    void nextCheckState() override;
};

#endif
