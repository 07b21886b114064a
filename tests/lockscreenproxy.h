#ifndef VRILLANE_LOCKSCREENPROXY_H
#define VRILLANE_LOCKSCREENPROXY_H

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// What a lock screen gives the background program it starts: a connection
// of its own handed over as a socket, on which only a few of the
// compositor's globals are offered. Here it is a proxy between that socket
// and a real compositor, reading the wire protocol both ways: it forwards
// everything but the other globals' announcements, ends the connection with
// a protocol error at a bind of a name it never offered, and notes when each
// output first had a layer surface committed with a buffer.
class LockScreenProxy
{
public:
    using Clock = std::chrono::steady_clock;

    // What a lock screen's background program is offered.
    static const std::set<std::string> &offeredInterfaces();

    // Connects to the compositor's socket (a path); isRunning() false where
    // it can't.
    explicit LockScreenProxy(const std::string &compositorSocket);
    ~LockScreenProxy();
    LockScreenProxy(const LockScreenProxy &) = delete;
    LockScreenProxy &operator=(const LockScreenProxy &) = delete;

    bool isRunning() const { return m_thread.joinable(); }
    // The client's end, not closed on exec; the proxy's copy is closed by
    // handedOver() once the client has it.
    int clientSocket() const { return m_clientEnd; }
    void handedOver();

    // The interfaces the compositor had that the client was not told of.
    std::set<std::string> withheld() const;
    // Interfaces the client tried to bind without their being offered.
    std::vector<std::string> refusedBinds() const;
    // The wl_output globals announced, by name.
    std::set<std::uint32_t> outputs() const;
    // When each output (its global name) first had a layer surface of its
    // own committed with a buffer attached.
    std::map<std::uint32_t, Clock::time_point> firstFrames() const;

private:
    struct Direction;
    void run();
    bool pass(Direction &from, Direction &to, bool towardsClient);
    bool handleRequest(std::uint32_t object, std::uint32_t opcode, const unsigned char *args, std::size_t size,
                       std::string &reply);
    bool handleEvent(std::uint32_t object, std::uint32_t opcode, const unsigned char *args, std::size_t size);

    int m_clientEnd = -1;
    int m_proxyClientSide = -1;
    int m_compositor = -1;
    int m_wake[2] = { -1, -1 };
    std::thread m_thread;

    mutable std::mutex m_mutex;
    // Object ids the client made, and their interfaces, where they matter.
    std::map<std::uint32_t, std::string> m_objects;
    // A wl_output object's global name.
    std::map<std::uint32_t, std::uint32_t> m_outputObjects;
    // A wl_surface's layer surface's output (its global name).
    std::map<std::uint32_t, std::uint32_t> m_layerOutput;
    std::map<std::uint32_t, std::uint32_t> m_pendingBuffer;
    std::map<std::uint32_t, bool> m_pendingAttach;
    std::map<std::uint32_t, std::uint32_t> m_currentBuffer;
    std::set<std::uint32_t> m_offeredNames;
    std::set<std::uint32_t> m_withheldNames;
    std::set<std::string> m_withheld;
    std::vector<std::string> m_refused;
    std::set<std::uint32_t> m_outputs;
    std::map<std::uint32_t, Clock::time_point> m_firstFrames;
};

#endif
