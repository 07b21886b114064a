/* Compares what a window of the X server Wine draws on shows with the
 * renderer's frame, for the checks of the packaged program
 * (tests/windows/programcheck.sh, which finds and drives the windows with
 * xdotool).
 *
 *   xwindow frame <id> <reference.ppm> <ms>
 *       waits until the window shows the reference frame, centred as the
 *       program centres it, pixel for pixel; prints the differing pixels if not
 *   xwindow shows <id> <rrggbb> <ms>     waits until some pixel of the window has that colour
 *
 * The wait polls with a deadline; the exit status is 0 when it held.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

/* Whether some pixel of the window is exactly colour (0xRRGGBB). */
static int hasColour(Window window, unsigned long colour)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return 0;
    XImage *image = XGetImage(display, window, 0, 0, (unsigned)attributes.width, (unsigned)attributes.height,
                              AllPlanes, ZPixmap);
    if (!image)
        return 0;
    int found = 0;
    for (int y = 0; y < attributes.height && !found; ++y)
        for (int x = 0; x < attributes.width && !found; ++x)
            found = (XGetPixel(image, x, y) & 0xffffffUL) == colour;
    XDestroyImage(image);
    return found;
}

static int shows(Window window, const char *colourText, long long ms)
{
    const unsigned long colour = strtoul(colourText, NULL, 16) & 0xffffffUL;
    const long long deadline = nowMs() + ms;
    while (!hasColour(window, colour)) {
        if (nowMs() > deadline) {
            fprintf(stderr, "xwindow: after %lld ms no pixel of the window is 0x%06lx\n", ms, colour);
            return 1;
        }
        pause20ms();
    }
    return 0;
}

int main(int argc, char **argv)
{
    if (argc < 2) {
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
    int status = 2;
    if (strcmp(argv[1], "frame") == 0 && argc == 5)
        status = frame((Window)strtoul(argv[2], NULL, 0), argv[3], atoll(argv[4]));
    else if (strcmp(argv[1], "shows") == 0 && argc == 5)
        status = shows((Window)strtoul(argv[2], NULL, 0), argv[3], atoll(argv[4]));
    else
        fprintf(stderr, "xwindow: bad command line\n");
    XCloseDisplay(display);
    return status;
}
