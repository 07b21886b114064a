/*
 * A radio button that a click can only select, together with the object that presents it to
 * assistive technology. Mouse, keyboard and accessible actions all end in a click, which reaches
 * nextCheckState; the resulting toggled signal lets the owner clear the other button. Nothing here
 * enforces exclusivity.
 */
#include "options/optionbutton.h"

#include "options/accessiblefactory.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

// The caption without its mnemonic marks: "&&" is a plain "&".
QString withoutMnemonic(const QString &text)
{
    QString plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Skips the mark and keeps what follows, so "&To A&&B" gives "To A&B"; a lone "&" at the
        // very end has nothing to mark and stays.
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        plain += text[i];
    }
    return plain;
}

class OptionButtonAccessible : public QAccessibleWidget
{
public:
    explicit OptionButtonAccessible(OptionButton *button)
        : QAccessibleWidget(button, QAccessible::RadioButton)
    {
    }

    QString text(QAccessible::Text type) const override
    {
        // An accessible name set by the owner wins over the caption.
        if (type == QAccessible::Name && widget()->accessibleName().isEmpty())
            return withoutMnemonic(button()->text());
        return QAccessibleWidget::text(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = button()->isChecked();
        return state;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (widget()->isEnabled())
            names << toggleAction();
        return names + QAccessibleWidget::actionNames();
    }

    // As a click: selects the button, never clears it.
    void doAction(const QString &action) override
    {
        if (action == toggleAction() || action == pressAction()) {
            if (widget()->isEnabled())
                button()->click();
            // Returns even when disabled, so the base class never handles these two actions.
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    OptionButton *button() const { return static_cast<OptionButton *>(widget()); }
};

} // namespace

OptionButton::OptionButton(const QString &text, QWidget *parent)
    : QRadioButton(text, parent)
{
    QAccessible::installFactory(accessibleFactory<OptionButton, OptionButtonAccessible>);
    // Qt's exclusive groups cannot have every button clear.
    setAutoExclusive(false);
}

void OptionButton::nextCheckState()
{
    // Replaces the default flip: clicking a checked button changes nothing and emits no toggled.
    if (!isChecked())
        setChecked(true);
}
