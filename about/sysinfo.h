#ifndef VRILLANE_SYSINFO_H
#define VRILLANE_SYSINFO_H

class FileTest;
class Launcher;
class Registry;

// The message box the About box shows when the tool cannot be started:
// this text, this title, an OK button and the stop icon.
inline constexpr char SysInfoUnavailableMessage[] = "System information is unavailable at this time";
inline constexpr char SysInfoErrorTitle[] = "Error!";

// Finds the system information tool through the registry and starts it
// with the launcher, which gets the registry's text unchanged: on Windows a
// command line, elsewhere the stand-in registry's program path.
// True when it was started; false when the caller must show the message
// above. Every error on the way, thrown or reported, ends in false; nothing
// is kept from one call to the next.
bool startSystemInformation(const Registry &registry, Launcher &launcher, const FileTest &fileTest);

#endif
