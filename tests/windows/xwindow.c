/* Finds, drives and captures the program's windows on the X server Wine
 * draws on, for the checks of the packaged program (tests/windows/programcheck.sh).
 * Input goes through the XTEST extension, as a user's would.
 *
 *   xwindow find <title> <ms>            prints the id of the viewable window titled so
 *   xwindow where <id>                   prints the window's top-left corner on the screen
 *   xwindow size <id>                    prints the window's width and height
 *   xwindow pointer <x> <y>              moves the pointer to (x, y) on the screen
 *   xwindow gone <id> <ms>               waits until the window is no longer viewable
 *   xwindow click <id> <x> <y> <button>  clicks at (x, y) inside the window
 *   xwindow key <id> <keysym>[+<keysym>...]  presses the keys together, e.g. Alt_L+s
 *   xwindow close <id>                   asks it to close, as a close box does
 *   xwindow shot <id> <file.ppm>          saves what the window shows
 *   xwindow frame <id> <reference.ppm> <ms>
 *       waits until the window shows the reference frame, centred as the
 *       program centres it, pixel for pixel; prints the differing pixels if not
 *
 * Every wait polls with a deadline; the exit status is 0 when it held.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static Display *display;

static long long nowMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

static void pause20ms(void)
{
    const struct timespec t = { 0, 20 * 1000000L };
    nanosleep(&t, NULL);
}

static int ignoreErrors(Display *d, XErrorEvent *e)
{
    (void)d;
    (void)e;
    return 0;
}

static int isViewable(Window window)
{
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

/* The window's title, _NET_WM_NAME (UTF-8) or else WM_NAME; NULL if none. */
static char *titleOf(Window window)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = NULL;
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) == Success && data && count > 0)
        return (char *)data;
    if (data)
        XFree(data);
    char *name = NULL;
    if (XFetchName(display, window, &name) && name)
        return name;
    return NULL;
}

/* A viewable window below root with exactly this title; 0 if none. Window
 * managers put the program's windows inside frames of their own. */
static Window findTitled(Window root, const char *title)
{
    Window parent, *children = NULL;
    unsigned int count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        char *name = titleOf(children[i]);
        if (name && strcmp(name, title) == 0 && isViewable(children[i]))
            found = children[i];
        if (name)
            XFree(name);
        if (!found)
            found = findTitled(children[i], title);
    }
    if (children)
        XFree(children);
    return found;
}

static int find(const char *title, long long ms)
{
    const long long deadline = nowMs() + ms;
    for (;;) {
        const Window window = findTitled(DefaultRootWindow(display), title);
        if (window) {
            printf("0x%lx\n", window);
            return 0;
        }
        if (nowMs() > deadline) {
            fprintf(stderr, "xwindow: no window \"%s\" within %lld ms\n", title, ms);
            return 1;
        }
        pause20ms();
    }
}

static int gone(Window window, long long ms)
{
    const long long deadline = nowMs() + ms;
    while (isViewable(window)) {
        if (nowMs() > deadline) {
            fprintf(stderr, "xwindow: 0x%lx still shown after %lld ms\n", window, ms);
            return 1;
        }
        pause20ms();
    }
    return 0;
}

static int where(Window window)
{
    int x, y;
    Window child;
    if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
        return 1;
    printf("%d %d\n", x, y);
    return 0;
}

static int size(Window window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return 1;
    printf("%d %d\n", attributes.width, attributes.height);
    return 0;
}

static int pointer(int x, int y)
{
    XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
    XSync(display, False);
    return 0;
}

static int pointerTo(Window window, int x, int y)
{
    int rootX, rootY;
    Window child;
    if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child))
        return 1;
    XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
    XSync(display, False);
    return 0;
}

static int click(Window window, int x, int y, unsigned int button)
{
    if (pointerTo(window, x, y))
        return 1;
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XSync(display, False);
    return 0;
}

static int key(Window window, const char *keys)
{
    KeyCode codes[8];
    int count = 0;
    char copy[256];
    snprintf(copy, sizeof copy, "%s", keys);
    for (char *name = strtok(copy, "+"); name && count < 8; name = strtok(NULL, "+")) {
        const KeySym sym = XStringToKeysym(name);
        codes[count] = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
        if (!codes[count]) {
            fprintf(stderr, "xwindow: no key %s\n", name);
            return 1;
        }
        ++count;
    }
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    for (int i = 0; i < count; ++i)
        XTestFakeKeyEvent(display, codes[i], True, CurrentTime);
    for (int i = count - 1; i >= 0; --i)
        XTestFakeKeyEvent(display, codes[i], False, CurrentTime);
    XSync(display, False);
    return 0;
}

static int requestClose(Window window)
{
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    return 0;
}

/* A binary PPM (P6, maxval 255) as 0xRRGGBB values. */
static unsigned long *readPpm(const char *path, int *width, int *height)
{
    FILE *file = fopen(path, "rb");
    if (!file)
        return NULL;
    int maxval = 0;
    unsigned long *pixels = NULL;
    if (fscanf(file, "P6 %d %d %d", width, height, &maxval) == 3 && maxval == 255 && fgetc(file) != EOF
        && *width > 0 && *height > 0) {
        pixels = malloc(sizeof *pixels * (size_t)*width * (size_t)*height);
        for (long i = 0; pixels && i < (long)*width * *height; ++i) {
            const int r = fgetc(file), g = fgetc(file), b = fgetc(file);
            if (b == EOF) {
                free(pixels);
                pixels = NULL;
                break;
            }
            pixels[i] = ((unsigned long)r << 16) | ((unsigned long)g << 8) | (unsigned long)b;
        }
    }
    fclose(file);
    return pixels;
}

/* Pixels of the window differing from the reference placed as the program
 * places its frame: centred, each offset rounded half to even; -1 when the
 * window cannot be read or is smaller than the frame. */
static long differences(Window window, const unsigned long *reference, int width, int height, int report)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.width < width
        || attributes.height < height)
        return -1;
    const int left = (int)nearbyint(attributes.width / 2.0 - width / 2.0);
    const int top = (int)nearbyint(attributes.height / 2.0 - height / 2.0);
    XImage *shot = XGetImage(display, window, left, top, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
    if (!shot)
        return -1;
    long count = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned long seen = XGetPixel(shot, x, y) & 0xffffffUL;
            const unsigned long wanted = reference[(long)y * width + x];
            if (seen != wanted) {
                if (report && count < 10)
                    fprintf(stderr, "  (%d, %d): 0x%06lx, not 0x%06lx\n", x, y, seen, wanted);
                ++count;
            }
        }
    }
    XDestroyImage(shot);
    return count;
}

static int shot(Window window, const char *path)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return 1;
    XImage *image = XGetImage(display, window, 0, 0, (unsigned)attributes.width, (unsigned)attributes.height,
                              AllPlanes, ZPixmap);
    FILE *file = image ? fopen(path, "wb") : NULL;
    if (!file) {
        if (image)
            XDestroyImage(image);
        return 1;
    }
    fprintf(file, "P6\n%d %d\n255\n", attributes.width, attributes.height);
    for (int y = 0; y < attributes.height; ++y) {
        for (int x = 0; x < attributes.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            fputc((int)(pixel >> 16) & 0xff, file);
            fputc((int)(pixel >> 8) & 0xff, file);
            fputc((int)pixel & 0xff, file);
        }
    }
    XDestroyImage(image);
    return fclose(file) == 0 ? 0 : 1;
}

static int frame(Window window, const char *referencePath, long long ms)
{
    int width, height;
    unsigned long *reference = readPpm(referencePath, &width, &height);
    if (!reference) {
        fprintf(stderr, "xwindow: cannot read %s\n", referencePath);
        return 1;
    }
    long lit = 0;
    for (long i = 0; i < (long)width * height; ++i)
        lit += reference[i] != 0;
    const long long deadline = nowMs() + ms;
    long count;
    while ((count = differences(window, reference, width, height, 0)) != 0 && nowMs() <= deadline)
        pause20ms();
    if (count != 0) {
        fprintf(stderr, "xwindow: after %lld ms the window differs from the %d x %d frame (%ld lit) in %ld pixels:\n",
                ms, width, height, lit, count);
        differences(window, reference, width, height, 1);
    } else {
        printf("%d x %d frame, %ld lit pixels, equal\n", width, height, lit);
    }
    free(reference);
    return count == 0 ? 0 : 1;
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: see tests/windows/xwindow.c\n");
        return 2;
    }
    display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "xwindow: cannot open display %s\n", getenv("DISPLAY") ? getenv("DISPLAY") : "");
        return 2;
    }
    /* A window that has just gone away is an answer, not a crash. */
    XSetErrorHandler(ignoreErrors);
    const char *command = argv[1];
    int status = 2;
    if (strcmp(command, "find") == 0 && argc == 4)
        status = find(argv[2], atoll(argv[3]));
    else if (strcmp(command, "pointer") == 0 && argc == 4)
        status = pointer(atoi(argv[2]), atoi(argv[3]));
    else {
        const Window window = (Window)strtoul(argv[2], NULL, 0);
        if (strcmp(command, "where") == 0 && argc == 3)
            status = where(window);
        else if (strcmp(command, "size") == 0 && argc == 3)
            status = size(window);
        else if (strcmp(command, "gone") == 0 && argc == 4)
            status = gone(window, atoll(argv[3]));
        else if (strcmp(command, "click") == 0 && argc == 6)
            status = click(window, atoi(argv[3]), atoi(argv[4]), (unsigned)atoi(argv[5]));
        else if (strcmp(command, "key") == 0 && argc == 4)
            status = key(window, argv[3]);
        else if (strcmp(command, "close") == 0 && argc == 3)
            status = requestClose(window);
        else if (strcmp(command, "shot") == 0 && argc == 4)
            status = shot(window, argv[3]);
        else if (strcmp(command, "frame") == 0 && argc == 5)
            status = frame(window, argv[3], atoll(argv[4]));
        else
            fprintf(stderr, "xwindow: bad command line\n");
    }
    XCloseDisplay(display);
    return status;
}
