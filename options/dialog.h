#ifndef VRILLANE_DIALOG_H
#define VRILLANE_DIALOG_H

#include <QWidget>

#include <string>

// The Options dialog (placeholder until the dialog lands).
class Dialog : public QWidget
{
    Q_OBJECT

public:
    static Dialog *instance();

    void LoadThing();
    void Save(const std::string &OptionText);
    bool randomColorsSelected() const;

private:
    Dialog();
};

#endif
