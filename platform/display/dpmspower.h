#ifndef VRILLANE_DPMSPOWER_H
#define VRILLANE_DPMSPOWER_H

// Whether the X server's monitors are switched on, as its power management
// (the DPMS extension) reports them: Standby, Suspend and Off are off. A
// server without the extension, with power management disabled, or not an
// X server at all, counts as on. Asks on Qt's own X connection.
class DpmsPower
{
public:
    DpmsPower();

    // One round trip to the server.
    bool isOn();

    // The extension's answer: power management enabled, and its level
    // (0 On, 1 Standby, 2 Suspend, 3 Off).
    static bool isOnAt(bool enabled, int powerLevel);
    // Whether the server has the extension.
    bool isPresent() const { return m_connection != nullptr; }

private:
    // Qt's connection when the server has the extension, else none.
    void *m_connection = nullptr;
};

#endif
