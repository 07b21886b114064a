#ifndef VRILLANE_DIALOG_H
#define VRILLANE_DIALOG_H

#include "app/colorvalue.h"
#include "helix/helixmodel.h"
#include "platform/process/twips.h"
#include "settings/storedsettings.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <string>

class CaptionFrame;
class ColorSwatch;
class QCloseEvent;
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
    // The program's one instance, created hidden in its design state on
    // first reference, and again after the close box has destroyed it.
    static Dialog *instance();

    // A dialog in its design state, hidden, editing model. The colour
    // picker is modal to pickerOwner, the main window.
    explicit Dialog(HelixModel &model, QWidget *pickerOwner = nullptr);

    // Takes a snapshot of the model and loads it into the controls.
    void LoadThing();
    // Gives each swatch its atom's colour in the model where lookup, the
    // store the model was read from, holds one. Start-up does so before its
    // LoadThing, so that "To colors" keeps the stored colours; a first run
    // keeps the swatches' design colours.
    void loadStoredColors(const SettingLookup &lookup);
    // Writes the twelve option keys, "Option" as OptionText.
    void Save(const std::string &OptionText);

    // Read by the animation loop every frame.
    bool randomColorsSelected() const;

    // What an accepted colour pick does for atom colour index.
    void applyPickedColor(int index, ColorValue color);

Q_SIGNALS:
    // The About button: the helix must stop and the About box run.
    void aboutRequested();
    // The close box: this dialog is done with and is deleted shortly.
    void discarded();

protected:
    // A close request while the dialog is disabled, as it is while the
    // About box runs, is refused and runs nothing.
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    static constexpr int SliderCount = 8;

    void createSliderRows(QWidget *frame);
    void createColorControls(QWidget *frame);
    void arrangeTabOrder();
    void fitValueLabels();

    void sliderChanged(int slider, int value);
    void optionClicked(int index);
    void listPicked(int index);
    // opener, the arrow button or the swatch, has the focus again after
    // the pick, whatever its outcome.
    void colorButtonClicked(int index, QWidget *opener);
    void okClicked();
    void cancelClicked();
    void aboutClicked();

    std::string optionText() const;

    HelixModel &m_model;
    QWidget *m_pickerOwner = nullptr;
    // Twips to pixels at the logical resolution of the screen it opens on.
    Platform::TwipScale m_scale;
    // The model values in force at the last LoadThing, for Cancel; the atom
    // colours are the swatches' ("C" is not kept).
    HelixOptions m_snapshot;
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
