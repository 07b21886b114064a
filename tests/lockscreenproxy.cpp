/*
 * Relays the Wayland wire protocol between a client and a compositor on a thread of its own. The
 * constructor connects to the compositor, makes a socket pair for the client and starts run(),
 * which polls both sockets and hands a readable one to pass(). That cuts the stream into messages,
 * asks handleRequest() or handleEvent() whether they go on, and sends the kept ones with
 * sendAll(). The handlers and the getters share the tables under m_mutex, so a test may read
 * results while traffic flows.
 */
#include "tests/lockscreenproxy.h"

#include <cerrno>
#include <cstring>
#include <deque>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// As many descriptors as libwayland takes with one message.
constexpr std::size_t MaxFdsAtOnce = 28;
constexpr std::uint32_t DisplayObject = 1;
// wl_display's requests and events, wl_registry's, and the few others
// followed.
constexpr std::uint32_t DisplayGetRegistry = 1;
constexpr std::uint32_t DisplayError = 0;
constexpr std::uint32_t DisplayDeleteId = 1;
constexpr std::uint32_t RegistryBind = 0;
constexpr std::uint32_t RegistryGlobal = 0;
constexpr std::uint32_t RegistryGlobalRemove = 1;
constexpr std::uint32_t CompositorCreateSurface = 0;
constexpr std::uint32_t LayerShellGetLayerSurface = 0;
constexpr std::uint32_t SurfaceDestroy = 0;
constexpr std::uint32_t SurfaceAttach = 1;
constexpr std::uint32_t SurfaceCommit = 6;

// Copies in the host's byte order, as Wayland sends its words, and without needing alignment. Past
// the end it gives 0, so a short message reads as zeros.
std::uint32_t word(const unsigned char *args, std::size_t size, std::size_t at)
{
    std::uint32_t value = 0;
    if (at + 4 <= size)
        std::memcpy(&value, args + at, 4);
    return value;
}

// The string at at (its length word first); at moves past its padding.
std::string text(const unsigned char *args, std::size_t size, std::size_t &at)
{
    const std::uint32_t length = word(args, size, at);
    at += 4;
    if (length == 0 || at + length > size)
        return {};
    // The length counts the closing NUL, which is left out: wl_shm comes as length 7 and gives 6
    // characters, and at moves on by 4 + 8, the string being padded to a multiple of 4.
    std::string result(reinterpret_cast<const char *>(args + at), length - 1);
    at += (length + 3) & ~std::size_t(3);
    return result;
}

void appendWord(std::string &message, std::uint32_t value)
{
    message.append(reinterpret_cast<const char *>(&value), 4);
}

// A wl_display.error event, as the compositor would send it.
std::string protocolError(std::uint32_t object, const std::string &why)
{
    std::string args;
    appendWord(args, object);
    appendWord(args, 0); // invalid_object
    appendWord(args, std::uint32_t(why.size() + 1));
    args += why;
    // Adds the NUL and the padding in one go: for a why of 5 characters, 9 & ~3 is 8, so 3 zero
    // bytes follow it.
    args.append(((why.size() + 1 + 3) & ~std::size_t(3)) - why.size(), '\0');
    std::string message;
    appendWord(message, DisplayObject);
    appendWord(message, std::uint32_t((args.size() + 8) << 16) | DisplayError);
    return message + args;
}

// Loops over partial writes until all bytes are out. Descriptors that were sent leave fds and are
// closed here; after a failure the unsent ones stay in fds, still owned by the caller.
bool sendAll(int fd, const std::string &bytes, std::deque<int> &fds)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        msghdr message {};
        iovec part { const_cast<char *>(bytes.data() + sent), bytes.size() - sent };
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        alignas(cmsghdr) char control[CMSG_SPACE(MaxFdsAtOnce * sizeof(int))] {};
        const std::size_t count = std::min(fds.size(), MaxFdsAtOnce);
        if (count > 0) {
            message.msg_control = control;
            message.msg_controllen = CMSG_SPACE(count * sizeof(int));
            cmsghdr *header = CMSG_FIRSTHDR(&message);
            header->cmsg_level = SOL_SOCKET;
            header->cmsg_type = SCM_RIGHTS;
            header->cmsg_len = CMSG_LEN(count * sizeof(int));
            for (std::size_t i = 0; i < count; ++i)
                std::memcpy(CMSG_DATA(header) + i * sizeof(int), &fds[i], sizeof(int));
        }
        // MSG_NOSIGNAL turns a vanished peer into an error here instead of a SIGPIPE that would
        // end the test process.
        const ssize_t written = ::sendmsg(fd, &message, MSG_NOSIGNAL);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // The kernel holds its own references by now, even after a partial write, so these are
        // closed and not sent again with the rest.
        for (std::size_t i = 0; i < count; ++i) {
            ::close(fds.front());
            fds.pop_front();
        }
        sent += std::size_t(written);
    }
    return true;
}

} // namespace

// One way of the traffic. fd is borrowed from the proxy's members, which the destructor closes;
// input may end in the middle of a message.
struct LockScreenProxy::Direction
{
    int fd = -1;
    std::string input;
    // Descriptors that came with the input, for the other end.
    std::deque<int> fds;
};

const std::set<std::string> &LockScreenProxy::offeredInterfaces()
{
    static const std::set<std::string> offered { "wl_compositor",          "wl_shm",
                                                 "zwlr_layer_shell_v1",    "zxdg_output_manager_v1",
                                                 "wp_viewporter",          "wp_fractional_scale_manager_v1",
                                                 "wl_output" };
    return offered;
}

// A step that fails just returns: descriptors opened so far stay in the members for the
// destructor, and as the thread is started last, isRunning() stays false.
LockScreenProxy::LockScreenProxy(const std::string &compositorSocket)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // >= leaves room for the closing NUL: with Linux's 108-byte sun_path, a path may have 107
    // characters.
    if (compositorSocket.size() >= sizeof address.sun_path)
        return;
    std::memcpy(address.sun_path, compositorSocket.c_str(), compositorSocket.size() + 1);
    m_compositor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_compositor < 0 || ::connect(m_compositor, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        return;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return;
    m_proxyClientSide = ends[0];
    m_clientEnd = ends[1];
    if (::pipe2(m_wake, O_CLOEXEC) != 0)
        return;
    m_thread = std::thread([this] { run(); });
}

LockScreenProxy::~LockScreenProxy()
{
    if (m_thread.joinable()) {
        const char stop = 0;
        // The byte wakes poll() in run(), which waits without a time limit. Descriptors are closed
        // after the join, as the thread uses them until then.
        while (::write(m_wake[1], &stop, 1) < 0 && errno == EINTR) {
        }
        m_thread.join();
    }
    for (int fd : { m_clientEnd, m_proxyClientSide, m_compositor, m_wake[0], m_wake[1] }) {
        if (fd >= 0)
            ::close(fd);
    }
}

// While the proxy kept its own copy, run() would not see the stream end when the client exits. The
// -1 keeps the destructor from closing the number again.
void LockScreenProxy::handedOver()
{
    if (m_clientEnd >= 0)
        ::close(m_clientEnd);
    m_clientEnd = -1;
}

void LockScreenProxy::run()
{
    Direction client { m_proxyClientSide, {}, {} };
    Direction compositor { m_compositor, {}, {} };
    for (;;) {
        pollfd watched[3] = { { client.fd, POLLIN, 0 }, { compositor.fd, POLLIN, 0 }, { m_wake[0], POLLIN, 0 } };
        if (::poll(watched, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (watched[2].revents)
            break;
        // Any flag counts, not just POLLIN: after a hang-up recvmsg() in pass() reports the end,
        // so the loop stops instead of spinning.
        if (watched[0].revents && !pass(client, compositor, false))
            break;
        if (watched[1].revents && !pass(compositor, client, true))
            break;
    }
    for (Direction *direction : { &client, &compositor }) {
        for (int fd : direction->fds)
            ::close(fd);
    }
    // Either end sees the other go.
    ::shutdown(m_proxyClientSide, SHUT_RDWR);
    ::shutdown(m_compositor, SHUT_RDWR);
}

// Reads once from one side and forwards the complete messages. False ends run(): the peer has
// gone, a header is malformed, a send failed or a bind was refused.
bool LockScreenProxy::pass(Direction &from, Direction &to, bool towardsClient)
{
    char bytes[8192];
    iovec part { bytes, sizeof bytes };
    alignas(cmsghdr) char control[CMSG_SPACE(MaxFdsAtOnce * sizeof(int))];
    msghdr message {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got;
    do
        got = ::recvmsg(from.fd, &message, MSG_CMSG_CLOEXEC);
    while (got < 0 && errno == EINTR);
    if (got <= 0)
        return false;
    for (cmsghdr *header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
            continue;
        const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int fd;
            std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof(int));
            from.fds.push_back(fd);
        }
    }
    from.input.append(bytes, std::size_t(got));
    std::string out;
    std::size_t at = 0;
    bool goOn = true;
    // The header is the object id, then a word with size and opcode: 0x000c0001 means 12 bytes in
    // all, opcode 1, so 4 bytes of arguments.
    while (from.input.size() - at >= 8) {
        const auto *head = reinterpret_cast<const unsigned char *>(from.input.data() + at);
        const std::uint32_t object = word(head, 8, 0);
        const std::uint32_t sizeAndOpcode = word(head, 8, 4);
        const std::size_t size = sizeAndOpcode >> 16;
        // The size includes the header, and a size of 0 would leave at where it is for ever.
        if (size < 8)
            return false;
        // The part that has arrived waits in input for the next read, so a message may be longer
        // than the 8192-byte buffer.
        if (from.input.size() - at < size)
            break;
        bool forward;
        if (towardsClient) {
            forward = handleEvent(object, sizeAndOpcode & 0xffff, head + 8, size - 8);
        } else {
            std::string reply;
            forward = handleRequest(object, sizeAndOpcode & 0xffff, head + 8, size - 8, reply);
            if (!reply.empty()) {
                // Refused: the client is told why, and that is the end.
                std::deque<int> none;
                // The answer goes back to the sender. Messages accepted before the refused one are
                // in out and are still sent on below.
                sendAll(from.fd, reply, none);
                goOn = false;
                break;
            }
        }
        if (forward)
            out.append(from.input, at, size);
        at += size;
    }
    from.input.erase(0, at);
    // Descriptors go with the next bytes sent, before the message that uses
    // them is read.
    if (!out.empty() && !sendAll(to.fd, out, from.fds))
        return false;
    return goOn;
}

// Learns the client's objects from the requests that create them. Requests on objects it does not
// follow go on unchanged; reply is filled in just for a refused bind.
bool LockScreenProxy::handleRequest(std::uint32_t object, std::uint32_t opcode, const unsigned char *args,
                                    std::size_t size, std::string &reply)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (object == DisplayObject) {
        if (opcode == DisplayGetRegistry)
            m_objects[word(args, size, 0)] = "wl_registry";
        return true;
    }
    const auto found = m_objects.find(object);
    if (found == m_objects.end())
        return true;
    const std::string &type = found->second;
    if (type == "wl_registry" && opcode == RegistryBind) {
        const std::uint32_t name = word(args, size, 0);
        std::size_t at = 4;
        const std::string interface = text(args, size, at);
        // After the name and the interface come the version and the new id. For wl_output the
        // string takes 4 + 12 bytes, so at goes from 4 to 20, where the version is, and the id is
        // at 24.
        const std::uint32_t id = word(args, size, at + 4);
        // handleEvent() notes a name before pass() sends its announcement, so a bind cannot come
        // too early. Names stay in the set after a removal, so a bind that crosses the removal
        // event still goes through.
        if (!m_offeredNames.count(name)) {
            m_refused.push_back(interface);
            reply = protocolError(object, "invalid global " + interface + " (" + std::to_string(name) + ")");
            return false;
        }
        m_objects[id] = interface;
        if (interface == "wl_output")
            m_outputObjects[id] = name;
    } else if (type == "wl_compositor" && opcode == CompositorCreateSurface) {
        m_objects[word(args, size, 0)] = "wl_surface";
    } else if (type == "zwlr_layer_shell_v1" && opcode == LayerShellGetLayerSurface) {
        m_objects[word(args, size, 0)] = "zwlr_layer_surface_v1";
        // The surface is at 4, the output at 8. A null output (0) leaves the choice to the
        // compositor and matches no entry, so such a surface gives no first frame.
        const auto output = m_outputObjects.find(word(args, size, 8));
        if (output != m_outputObjects.end())
            m_layerOutput[word(args, size, 4)] = output->second;
    } else if (type == "wl_surface") {
        if (opcode == SurfaceAttach) {
            m_pendingBuffer[object] = word(args, size, 0);
            m_pendingAttach[object] = true;
        } else if (opcode == SurfaceCommit) {
            // An attached buffer counts from the commit on, and a commit without a new attach
            // keeps the current one. Buffer 0 means no content.
            if (m_pendingAttach[object])
                m_currentBuffer[object] = m_pendingBuffer[object];
            m_pendingAttach[object] = false;
            const auto output = m_layerOutput.find(object);
            // A layer surface's first commit, without a buffer, is not counted. emplace() keeps an
            // earlier time: after attach 12, commit, commit, the first commit's time stands.
            if (m_currentBuffer[object] != 0 && output != m_layerOutput.end())
                m_firstFrames.emplace(output->second, Clock::now());
        } else if (opcode == SurfaceDestroy) {
            m_layerOutput.erase(object);
        }
    }
    return true;
}

bool LockScreenProxy::handleEvent(std::uint32_t object, std::uint32_t opcode, const unsigned char *args,
                                  std::size_t size)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (object == DisplayObject) {
        if (opcode == DisplayDeleteId) {
            // The id is free for the client's next object.
            const std::uint32_t id = word(args, size, 0);
            // Without this, a new object under a reused id would inherit the old one's type,
            // output or buffer.
            m_objects.erase(id);
            m_outputObjects.erase(id);
            m_layerOutput.erase(id);
            m_pendingBuffer.erase(id);
            m_pendingAttach.erase(id);
            m_currentBuffer.erase(id);
        }
        return true;
    }
    const auto found = m_objects.find(object);
    if (found == m_objects.end() || found->second != "wl_registry")
        return true;
    if (opcode == RegistryGlobal) {
        const std::uint32_t name = word(args, size, 0);
        std::size_t at = 4;
        const std::string interface = text(args, size, at);
        if (!offeredInterfaces().count(interface)) {
            m_withheldNames.insert(name);
            m_withheld.insert(interface);
            return false;
        }
        m_offeredNames.insert(name);
        if (interface == "wl_output")
            m_outputs.insert(name);
    } else if (opcode == RegistryGlobalRemove) {
        const std::uint32_t name = word(args, size, 0);
        // The client was not told of this global, so it must not hear of its removal either.
        if (m_withheldNames.count(name))
            return false;
        m_outputs.erase(name);
    }
    return true;
}

std::set<std::string> LockScreenProxy::withheld() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_withheld;
}

std::vector<std::string> LockScreenProxy::refusedBinds() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_refused;
}

std::set<std::uint32_t> LockScreenProxy::outputs() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_outputs;
}

std::map<std::uint32_t, LockScreenProxy::Clock::time_point> LockScreenProxy::firstFrames() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_firstFrames;
}
