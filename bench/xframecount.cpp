// Counts the frames a running X client shows in one of its windows, the bytes
// it sends the X server for them, and the CPU the client and the server use,
// over a measuring interval after a warm-up.
//
//   xframecount --window ID [--program-pid PID] [--server-pid PID]
//               [--warmup SECONDS] [--seconds SECONDS] [--any-client] [--verbose]
//
// --any-client records every client's requests, for a window no client owns
// (the root window, into which a screen saver draws); the measured program
// must then be the only one drawing into it.
//
// Prints one line of key=value pairs on standard output:
//   seconds, frames, fps, uploads, kb_per_frame, request_kb_per_frame,
//   last_upload (WxH+X+Y), damage_events, other_drawable_uploads,
//   program_cpu, xserver_cpu, self_cpu (CPU as % of one core)
//
// Frames come from the RECORD extension: every request of the window's client
// that puts pixels in the window is seen as the server executes it: core
// PutImage and MIT-SHM ShmPutImage to the window, or, when the client draws
// through a backing pixmap (Qt without MIT-SHM), CopyArea from that pixmap
// into the window, whose uploads to the pixmap then count for the frame. One
// frame may take several such requests (one per rectangle of the flushed
// region, or bands of a large image), so they are grouped: a request starts a
// new frame when the client sent anything else since the previous one (a gap
// in the sequence numbers of recorded requests: the client went on between
// two flushes), or when its rectangle overlaps one already drawn in the
// current frame (the same pixels twice means a new picture). A client that
// paints its whole window every frame thus counts exactly one frame per
// picture.
//
// DAMAGE is counted alongside as a cross-check only: a NonEmpty damage object
// that is subtracted after each notification reports at most one event per
// round trip of this helper, so under load it can under-count frames.
//
// Bytes per frame: for PutImage the request length (its pixels travel in the
// request); for ShmPutImage width x height x 4 of the uploaded rectangle (the
// pixels the server copies from shared memory), summed over the frame. A copy
// inside the server sends no pixels and adds nothing.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/record.h>

#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int CoreCopyArea = 62;
constexpr int CorePutImage = 72;
constexpr int ShmPutImageMinor = 3;
constexpr int BytesPerPixel = 4;

double now()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// utime + stime of a process, in seconds; negative when it cannot be read.
double processCpuSeconds(long pid)
{
    if (pid <= 0)
        return -1;
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The command name may hold spaces; the fields after it are plain.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // After the name come state (field 3) ... utime (14) and stime (15).
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14)
            utime = std::stoull(field);
        else if (index == 15)
            stime = std::stoull(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

double selfCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval &tv) { return double(tv.tv_sec) + double(tv.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Rect {
    int x, y, w, h;
    bool overlaps(const Rect &o) const
    {
        return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h;
    }
};

struct Counter {
    XID window = 0;
    int shmMajor = -1;
    bool verbose = false;
    // Measuring interval, on the monotonic clock; requests outside it only
    // keep the grouping state right.
    double start = 0, end = 0;

    // Grouping: the previous recorded request, whether any request the
    // helper does not record came since the window last got pixels, and the
    // rectangles of the current frame.
    bool haveLast = false;
    unsigned long lastSeq = 0;
    bool chainBroken = true;
    std::vector<Rect> frameRects;
    bool frameCounted = false;
    // Off-screen drawables whose contents are copied into the window (the
    // backing pixmap when MIT-SHM is off), and what went into them since.
    std::set<XID> feeders;
    double pendingBytes = 0, pendingRequestBytes = 0;
    long pendingUploads = 0;

    long frames = 0;
    long uploads = 0;
    long otherUploads = 0;
    double bytes = 0;
    double requestBytes = 0;
    long damageEvents = 0;
    Rect lastRect { 0, 0, 0, 0 };

    bool inside() const
    {
        const double t = now();
        return t >= start && t < end;
    }

    void follow(unsigned long seq)
    {
        if (!haveLast || seq != lastSeq + 1)
            chainBroken = true;
        haveLast = true;
        lastSeq = seq;
    }

    // Pixels sent to the server for drawable; counted when they reach the window.
    void upload(unsigned long seq, XID drawable, const Rect &rect, double pixelBytes, double wireBytes)
    {
        follow(seq);
        if (drawable == window) {
            present(seq, rect, "upload");
            if (frameCounted) {
                ++uploads;
                bytes += pixelBytes;
                requestBytes += wireBytes;
            }
        } else if (feeders.count(drawable)) {
            ++pendingUploads;
            pendingBytes += pixelBytes;
            pendingRequestBytes += wireBytes;
        } else if (inside()) {
            ++otherUploads;
        }
    }

    // A server-side copy into the window: shows what was uploaded to source.
    void copy(unsigned long seq, XID source, XID destination, const Rect &rect)
    {
        follow(seq);
        if (destination != window)
            return;
        feeders.insert(source);
        present(seq, rect, "copy");
    }

    // The window gets new pixels in rect.
    void present(unsigned long seq, const Rect &rect, const char *how)
    {
        bool newFrame = chainBroken;
        for (const Rect &r : frameRects)
            newFrame = newFrame || r.overlaps(rect);
        const bool counting = inside();
        if (newFrame) {
            frameRects.clear();
            // A frame belongs to the interval it started in.
            frameCounted = counting;
            if (counting)
                ++frames;
        }
        frameRects.push_back(rect);
        chainBroken = false;
        if (frameCounted) {
            lastRect = rect;
            uploads += pendingUploads;
            bytes += pendingBytes;
            requestBytes += pendingRequestBytes;
        }
        pendingUploads = 0;
        pendingBytes = pendingRequestBytes = 0;
        if (verbose && counting)
            std::fprintf(stderr, "seq=%lu %s rect=%dx%d+%d+%d %s\n", seq, how, rect.w, rect.h, rect.x, rect.y,
                         newFrame ? "new-frame" : "same-frame");
    }
};

std::uint16_t u16(const unsigned char *p)
{
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

std::int16_t s16(const unsigned char *p)
{
    std::int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

std::uint32_t u32(const unsigned char *p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void onRecord(XPointer closure, XRecordInterceptData *data)
{
    auto *counter = reinterpret_cast<Counter *>(closure);
    if (data->category == XRecordFromClient && data->data && data->data_len >= 1) {
        const unsigned char *req = data->data;
        const double wireBytes = double(data->data_len) * 4;
        // A big request (length field 0) carries its length in an extra word
        // before the fields. The requests are in this client's byte order:
        // the recorded client and this helper run on the same machine.
        const unsigned char *f = req + (u16(req + 2) == 0 ? 4 : 0);
        const unsigned long seq = data->client_seq;
        if (req[0] == CorePutImage && data->data_len >= 6) {
            // drawable, gc, width, height, dst-x, dst-y
            const Rect rect { s16(f + 16), s16(f + 18), u16(f + 12), u16(f + 14) };
            counter->upload(seq, u32(f + 4), rect, wireBytes, wireBytes);
        } else if (req[0] == CoreCopyArea && data->data_len >= 7) {
            // src, dst, gc, src-x, src-y, dst-x, dst-y, width, height
            const Rect rect { s16(f + 20), s16(f + 22), u16(f + 24), u16(f + 26) };
            counter->copy(seq, u32(f + 4), u32(f + 8), rect);
        } else if (int(req[0]) == counter->shmMajor && req[1] == ShmPutImageMinor && data->data_len >= 10) {
            // drawable, gc, total w/h, src x/y, src w/h, dst x/y
            const Rect rect { s16(f + 24), s16(f + 26), u16(f + 20), u16(f + 22) };
            counter->upload(seq, u32(f + 4), rect, double(rect.w) * rect.h * BytesPerPixel, wireBytes);
        }
    }
    XRecordFreeData(data);
}

int fail(const char *message)
{
    std::fprintf(stderr, "xframecount: %s\n", message);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    Counter counter;
    long programPid = 0, serverPid = 0;
    double warmup = 1, seconds = 5;
    bool anyClient = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> const char * {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "xframecount: %s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--window")
            counter.window = std::strtoul(value(), nullptr, 0);
        else if (arg == "--program-pid")
            programPid = std::strtol(value(), nullptr, 10);
        else if (arg == "--server-pid")
            serverPid = std::strtol(value(), nullptr, 10);
        else if (arg == "--warmup")
            warmup = std::strtod(value(), nullptr);
        else if (arg == "--seconds")
            seconds = std::strtod(value(), nullptr);
        else if (arg == "--verbose")
            counter.verbose = true;
        else if (arg == "--any-client")
            anyClient = true;
        else {
            std::fprintf(stderr, "usage: xframecount --window ID [--program-pid PID] [--server-pid PID] "
                                 "[--warmup S] [--seconds S] [--any-client] [--verbose]\n");
            return 2;
        }
    }
    if (counter.window == 0)
        return fail("--window is required");
    if (seconds <= 0)
        return fail("--seconds must be positive");

    // RECORD needs two connections: one to control the context, one that
    // receives the recorded data.
    Display *control = XOpenDisplay(nullptr);
    Display *recording = XOpenDisplay(nullptr);
    if (!control || !recording)
        return fail("cannot open the display (is DISPLAY set?)");
    int major = 0, minor = 0;
    if (!XRecordQueryVersion(control, &major, &minor))
        return fail("the X server has no RECORD extension");
    int opcode = 0, firstEvent = 0, firstError = 0;
    if (XQueryExtension(control, "MIT-SHM", &opcode, &firstEvent, &firstError))
        counter.shmMajor = opcode;

    // Two ranges: CopyArea (a backing pixmap shown in the window), and the
    // uploads, core PutImage and MIT-SHM ShmPutImage.
    XRecordRange *ranges[2] = { XRecordAllocRange(), XRecordAllocRange() };
    if (!ranges[0] || !ranges[1])
        return fail("out of memory");
    ranges[0]->core_requests.first = CoreCopyArea;
    ranges[0]->core_requests.last = CoreCopyArea;
    ranges[1]->core_requests.first = CorePutImage;
    ranges[1]->core_requests.last = CorePutImage;
    if (counter.shmMajor > 0) {
        ranges[1]->ext_requests.ext_major.first = std::uint8_t(counter.shmMajor);
        ranges[1]->ext_requests.ext_major.last = std::uint8_t(counter.shmMajor);
        ranges[1]->ext_requests.ext_minor.first = ShmPutImageMinor;
        ranges[1]->ext_requests.ext_minor.last = ShmPutImageMinor;
    }
    // Any resource of a client names that client: the window names its owner.
    XRecordClientSpec client = anyClient ? XRecordClientSpec(XRecordAllClients) : counter.window;
    XRecordContext context = XRecordCreateContext(control, XRecordFromClientSequence, &client, 1, ranges, 2);
    XFree(ranges[0]);
    XFree(ranges[1]);
    if (!context)
        return fail("cannot create the RECORD context");
    XSync(control, False);

    int damageEvent = 0, damageError = 0;
    Damage damage = 0;
    if (XDamageQueryExtension(control, &damageEvent, &damageError)) {
        damage = XDamageCreate(control, counter.window, XDamageReportNonEmpty);
        XSync(control, False);
    }

    if (!XRecordEnableContextAsync(recording, context, onRecord, reinterpret_cast<XPointer>(&counter)))
        return fail("cannot enable the RECORD context");

    counter.start = now() + warmup;
    counter.end = counter.start + seconds;
    double programBefore = -1, serverBefore = -1, selfBefore = 0, wallStart = 0;
    bool started = false;

    pollfd fds[2] = { { ConnectionNumber(recording), POLLIN, 0 }, { ConnectionNumber(control), POLLIN, 0 } };
    for (;;) {
        const double t = now();
        if (!started && t >= counter.start) {
            started = true;
            wallStart = t;
            programBefore = processCpuSeconds(programPid);
            serverBefore = processCpuSeconds(serverPid);
            selfBefore = selfCpuSeconds();
        }
        if (t >= counter.end)
            break;
        const double until = started ? counter.end : counter.start;
        const int timeoutMs = int((until - t) * 1000) + 1;
        if (poll(fds, 2, timeoutMs) < 0 && errno != EINTR)
            return fail("poll failed");
        XRecordProcessReplies(recording);
        while (XPending(control)) {
            XEvent event;
            XNextEvent(control, &event);
            if (damage && event.type == damageEvent + XDamageNotify) {
                const double at = now();
                if (at >= counter.start && at < counter.end)
                    ++counter.damageEvents;
                XDamageSubtract(control, damage, None, None);
                XFlush(control);
            }
        }
    }
    const double wall = now() - wallStart;
    const double programAfter = processCpuSeconds(programPid);
    const double serverAfter = processCpuSeconds(serverPid);
    const double selfAfter = selfCpuSeconds();

    XRecordDisableContext(control, context);
    XRecordFreeContext(control, context);
    if (damage)
        XDamageDestroy(control, damage);
    XSync(control, False);
    XCloseDisplay(recording);
    XCloseDisplay(control);

    auto percent = [&](double before, double after) {
        return before < 0 || after < 0 ? -1.0 : 100.0 * (after - before) / wall;
    };
    const double perFrame = counter.frames > 0 ? counter.bytes / counter.frames / 1024 : 0;
    const double wirePerFrame = counter.frames > 0 ? counter.requestBytes / counter.frames / 1024 : 0;
    const Rect &last = counter.lastRect;
    std::printf("seconds=%.3f frames=%ld fps=%.1f uploads=%ld kb_per_frame=%.1f request_kb_per_frame=%.1f "
                "last_upload=%dx%d+%d+%d damage_events=%ld other_drawable_uploads=%ld program_cpu=%.1f "
                "xserver_cpu=%.1f self_cpu=%.1f\n",
                wall, counter.frames, counter.frames / wall, counter.uploads, perFrame, wirePerFrame, last.w, last.h,
                last.x, last.y,
                counter.damageEvents, counter.otherUploads, percent(programBefore, programAfter),
                percent(serverBefore, serverAfter), percent(selfBefore, selfAfter));
    return 0;
}
