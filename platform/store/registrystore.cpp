/*
 * Keeps settings as registry values, one subkey per section, converting between the callers' UTF-8
 * and the registry's UTF-16. read opens a section's key, fetches the raw value through query and
 * turns it into text. write works as a small transaction: it converts every entry first, records
 * each value's former state through query before setting it, and on the first failure undoes the
 * records backwards and tries to delete the keys it made. The object holds just the path, so each
 * call opens and closes its own keys.
 */
#ifdef _WIN32

#include "platform/store/registrystore.h"

#include "platform/process/win32text.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <utility>

namespace {

const char *const Root = "HKEY_CURRENT_USER\\";
const char *const InvalidText = "a name or text is not valid UTF-8";

std::string narrow(const std::wstring &text)
{
    return utf8FromWide(text.data(), text.size());
}

// The system's words for a status, without the closing full stop, so they
// read like the file store's reasons.
std::string reasonOf(LSTATUS status)
{
    wchar_t *buffer = nullptr;
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text and put its address in
    // buffer, hence the cast and the LocalFree below. On failure buffer stays null, which
    // LocalFree accepts.
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                                | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, DWORD(status), 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    std::string reason = length > 0 ? narrow(std::wstring(buffer, length)) : std::string();
    LocalFree(buffer);
    while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n' || reason.back() == ' ' || reason.back() == '.'))
        reason.pop_back();
    return reason.empty() ? "system error " + std::to_string(status) : reason;
}

// QSettings reads a text that starts with '@' as a variant, and so
// doubles that '@' when it writes one.
std::string escaped(const std::string &text)
{
    // The text "@home" is stored as "@@home", and unescaped strips one '@' again.
    return !text.empty() && text.front() == '@' ? '@' + text : text;
}

std::optional<std::string> unescaped(const std::string &text)
{
    if (text.starts_with("@@"))
        return text.substr(1);
    // QSettings writes an invalid variant this way, so it counts as no value. A real text
    // "@Invalid()" is stored with a doubled '@' and was already handled above.
    if (text == "@Invalid()")
        return std::nullopt;
    return text;
}

// A number value's decimal text; nothing when its size is not the type's.
template<typename Number>
std::optional<std::string> numberText(const std::vector<BYTE> &data)
{
    if (data.size() != sizeof(Number))
        return std::nullopt;
    Number number = 0;
    // Copied rather than cast, since the byte vector holds no Number object. Four bytes of FF read
    // as std::int32_t give "-1".
    std::memcpy(&number, data.data(), sizeof number);
    return std::to_string(number);
}

// A value as the registry holds it, to put back.
struct RawValue
{
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// The value, or nothing when it is absent; a status when it can't be read.
LSTATUS query(HKEY key, const std::wstring &name, std::optional<RawValue> &value)
{
    RawValue raw;
    DWORD size = 0;
    LSTATUS status = RegQueryValueExW(key, name.c_str(), nullptr, &raw.type, nullptr, &size);
    // The first call only asks for the size. If the value grows before the next one, that reports
    // ERROR_MORE_DATA with the new size, and the loop resizes and asks again.
    while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
        raw.data.resize(size);
        status = RegQueryValueExW(key, name.c_str(), nullptr, &raw.type, raw.data.data(), &size);
        if (status == ERROR_SUCCESS) {
            raw.data.resize(size);
            value = std::move(raw);
            return ERROR_SUCCESS;
        }
    }
    value.reset();
    // Absence is an answer, not a failure: the caller gets success with an empty value, which the
    // undo in write takes as a value to delete.
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

bool keyExists(const std::wstring &path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

} // namespace

RegistryStore::RegistryStore(std::string path)
    : m_path(std::move(path))
{
}

std::string RegistryStore::location() const
{
    return Root + m_path;
}

std::optional<std::string> RegistryStore::read(const std::string &section, const std::string &name) const
{
    // A name that is not valid UTF-8 names no value the store wrote.
    const std::optional<std::wstring> path = wideFromUtf8(m_path + '\\' + section);
    const std::optional<std::wstring> wideName = wideFromUtf8(name);
    if (!path || !wideName)
        return std::nullopt;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path->c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return std::nullopt;
    std::optional<RawValue> value;
    const LSTATUS status = query(key, *wideName, value);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || !value)
        return std::nullopt;
    const std::vector<BYTE> &data = value->data;
    switch (value->type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
        // A registry string may be stored with no closing zero, with one or with several, so the
        // length comes from the byte count and trailing zeros are dropped. The division leaves out
        // an odd last byte.
        std::wstring text(data.size() / sizeof(wchar_t), L'\0');
        std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
        while (!text.empty() && text.back() == L'\0')
            text.pop_back();
        return unescaped(narrow(text));
    }
    case REG_DWORD:
        return numberText<std::int32_t>(data);
    case REG_QWORD:
        return numberText<std::int64_t>(data);
    default:
        return std::nullopt;
    }
}

std::optional<RegistryStore::Failure> RegistryStore::write(const std::vector<Entry> &entries) const
{
    struct Section
    {
        HKEY key = nullptr;
        bool created = false;
        std::wstring path;
    };
    struct Written
    {
        // Borrowed from the section, whose key must stay open until the undo is done.
        HKEY key;
        std::wstring name;
        // Empty when the value did not exist before.
        std::optional<RawValue> before;
    };
    // Every name and text in UTF-16 before anything is written: a text
    // that is not valid UTF-8 would be stored as another text.
    struct WideEntry
    {
        const Entry &entry;
        std::wstring path;
        std::wstring name;
        std::wstring text;
    };
    const std::optional<std::wstring> storePath = wideFromUtf8(m_path);
    if (!storePath)
        return Failure { Root + m_path, InvalidText };
    std::vector<WideEntry> wideEntries;
    for (const Entry &entry : entries) {
        const std::optional<std::wstring> path = wideFromUtf8(m_path + '\\' + entry.section);
        const std::optional<std::wstring> name = wideFromUtf8(entry.name);
        const std::optional<std::wstring> text = wideFromUtf8(escaped(entry.text));
        if (!path || !name || !text)
            return Failure { Root + m_path + '\\' + entry.section, InvalidText };
        wideEntries.push_back({ entry, *path, *name, *text });
    }

    std::map<std::string, Section> sections;
    std::vector<Written> written;
    std::optional<Failure> failure;
    // Asked before any key is made, since RegCreateKeyExW also creates missing parents, the
    // store's own key among them.
    const bool storeExisted = keyExists(*storePath);

    for (const WideEntry &wideEntry : wideEntries) {
        const Entry &entry = wideEntry.entry;
        const std::string path = m_path + '\\' + entry.section;
        // Entries of one section share one open key, so created keeps what the first opening
        // found; opening again would report an existing key.
        const auto [found, isNew] = sections.try_emplace(entry.section);
        Section &section = found->second;
        if (isNew) {
            section.path = wideEntry.path;
            DWORD disposition = 0;
            const LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, wideEntry.path.c_str(), 0, nullptr,
                                                   REG_OPTION_NON_VOLATILE, KEY_QUERY_VALUE | KEY_SET_VALUE,
                                                   nullptr, &section.key, &disposition);
            if (status != ERROR_SUCCESS) {
                section.key = nullptr;
                failure = Failure { Root + path, reasonOf(status) };
                break;
            }
            section.created = disposition == REG_CREATED_NEW_KEY;
        }
        // The record joins written only once its value has been set, so the undo skips a value
        // whose write failed.
        Written record { section.key, wideEntry.name, std::nullopt };
        // A value that can't be read can't be put back: leave it alone.
        if (const LSTATUS status = query(section.key, record.name, record.before); status != ERROR_SUCCESS) {
            failure = Failure { Root + path, reasonOf(status) };
            break;
        }
        const std::wstring &text = wideEntry.text;
        // The byte count includes the closing zero: "ab" takes (2 + 1) * 2 = 6 bytes.
        const LSTATUS status = RegSetValueExW(section.key, record.name.c_str(), 0, REG_SZ,
                                              reinterpret_cast<const BYTE *>(text.c_str()),
                                              DWORD((text.size() + 1) * sizeof(wchar_t)));
        if (status != ERROR_SUCCESS) {
            failure = Failure { Root + path, reasonOf(status) };
            break;
        }
        written.push_back(std::move(record));
    }

    if (failure) {
        // Backwards, because one value may be written twice: going from A to B to C, the records
        // hold A and B, and putting back B first and A last ends at A.
        for (auto undo = written.rbegin(); undo != written.rend(); ++undo) {
            if (undo->before) {
                RegSetValueExW(undo->key, undo->name.c_str(), 0, undo->before->type, undo->before->data.data(),
                               DWORD(undo->before->data.size()));
            } else {
                RegDeleteValueW(undo->key, undo->name.c_str());
            }
        }
    }
    for (auto &named : sections) {
        Section &section = named.second;
        if (section.key)
            RegCloseKey(section.key);
        // Emptied again by the undo; RegDeleteKey keeps a key that has subkeys.
        if (failure && section.created)
            RegDeleteKeyW(HKEY_CURRENT_USER, section.path.c_str());
    }
    // Done after the loop, because the store's key can be deleted only once its subkeys are gone.
    if (failure && !storeExisted)
        RegDeleteKeyW(HKEY_CURRENT_USER, storePath->c_str());
    return failure;
}

#endif
