#ifndef VRILLANE_DIALOG_H
#define VRILLANE_DIALOG_H

#include "app/colorvalue.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <string>

class CaptionFrame;
class ColorSwatch;
class OptionButton;
class OptionSlider;
class QLabel;
class QPushButton;
class SchemeList;

// The Options dialog: a live editor of the helix options. Every control
// sets its model property the moment it changes; OK keeps the edits, Cancel
// and the close box put back the values of the last LoadThing, and all
// three write the options.
class Dialog : public QWidget
{
    Q_OBJECT

public:
    // The one instance, created hidden in its design state on first
    // reference, and again after the close box has destroyed it.
    static Dialog *instance();

    // Takes a snapshot of the model and loads it into the controls.
    void LoadThing();
    // Writes the twelve option keys, "Option" as OptionText.
    void Save(const std::string &OptionText);

    // Read by the animation loop every frame.
    bool randomColorsSelected() const;

    // What an accepted colour pick does for atom colour index.
    void applyPickedColor(int index, ColorValue color);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // The model values in force at the last LoadThing, for Cancel.
    struct Snapshot
    {
        std::array<ColorValue, 2> Colors {};
        std::int16_t Sov = 0;
        double Fart = 0;
        std::int16_t Degrees = 0;
        std::int16_t Atom = 0;
        double Tilt = 0;
        std::int16_t ListIndex = 0;
        double LineSpace = 0;
        std::int16_t DNAWidth = 0;
        std::int16_t NumberOfLines = 0;
    };

    static constexpr int SliderCount = 8;

    Dialog();

    void createSliderRows(QWidget *frame);
    void createColorControls(QWidget *frame);
    void arrangeTabOrder();

    void sliderChanged(int slider, int value);
    void optionClicked(int index);
    void listPicked(int index);
    void colorButtonClicked(int index);
    void okClicked();
    void cancelClicked();
    void aboutClicked();

    std::string optionText() const;

    static QPointer<Dialog> s_instance;

    Snapshot m_snapshot;
    QPushButton *m_okButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_aboutButton = nullptr;
    CaptionFrame *m_frame1 = nullptr;
    CaptionFrame *m_frame2 = nullptr;
    std::array<OptionSlider *, SliderCount> m_sliders {};
    std::array<QLabel *, SliderCount> m_valueLabels {};
    QLabel *m_listLabel = nullptr;
    SchemeList *m_list = nullptr;
    std::array<OptionButton *, 2> m_options {};
    std::array<ColorSwatch *, 2> m_swatches {};
    std::array<QPushButton *, 2> m_colorButtons {};
};

#endif
