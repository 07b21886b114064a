#include "settings/settingsstore.h"

#include <QSettings>
#include <QString>

namespace {

QString pathOf(const SettingKey &key)
{
    return QString::fromLatin1(key.section) + QLatin1Char('/') + QString::fromLatin1(key.name);
}

} // namespace

std::optional<std::string> SettingsStore::read(const SettingKey &key)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QString::fromLatin1(SettingKeys::Application));
    const QVariant value = settings.value(pathOf(key));
    if (!value.isValid())
        return std::nullopt;
    return value.toString().toStdString();
}

void SettingsStore::write(const SettingKey &key, const std::string &text)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QString::fromLatin1(SettingKeys::Application));
    settings.setValue(pathOf(key), QString::fromStdString(text));
    settings.sync();
}

SettingLookup SettingsStore::lookup()
{
    return [](const SettingKey &key) { return read(key); };
}
