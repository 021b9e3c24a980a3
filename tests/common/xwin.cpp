/*
 * Finds, measures, captures and closes X windows through Xlib. find() searches down from the root
 * window and returns the id that the other functions take. They share one connection, and without
 * a display each returns its empty value. As X errors are ignored, a window that has gone shows up
 * as a failed call.
 */
#include "xwin.h"

#include <QByteArray>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qztest::xwin {

namespace {

// A window can go between listing it and asking about it; the default
// handler would end the test process on that error.
int ignoreErrors(Display *, XErrorEvent *)
{
    return 0;
}

// One connection for the test process: opening one per look would crowd the
// X server while the player under test connects.
struct Display_ {
    Display *d = shared();
    static Display *shared()
    {
        // Runs once, at first use; a failed open is remembered as null for the rest of the
        // process. The error handler is process-wide.
        static Display *dpy = [] {
            XSetErrorHandler(ignoreErrors);
            return XOpenDisplay(nullptr);
        }();
        return dpy;
    }
};

unsigned long search(Display *d, Window w, const QByteArray &title)
{
    char *name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        const bool match = title == name;
        XFree(name);
        XWindowAttributes a{};
        // A title match that is not viewable does not end the search: it goes on into the window's
        // children and then its siblings.
        if (match && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable)
            return w;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n))
        return 0;
    unsigned long found = 0;
    for (unsigned int i = 0; i < n && !found; ++i)
        found = search(d, children[i], title);
    if (children)
        XFree(children);
    return found;
}

} // namespace

unsigned long find(const QString &title)
{
    Display_ x;
    if (!x.d)
        return 0;
    return search(x.d, DefaultRootWindow(x.d), title.toUtf8());
}

QRect geometry(unsigned long window)
{
    Display_ x;
    if (!x.d)
        return {};
    XWindowAttributes a{};
    if (!XGetWindowAttributes(x.d, window, &a))
        return {};
    int rx = 0, ry = 0;
    Window child = 0;
    // The attributes give a position relative to the parent, which may be a window manager's
    // frame, so the window's own corner is translated to root coordinates.
    XTranslateCoordinates(x.d, window, DefaultRootWindow(x.d), 0, 0, &rx, &ry, &child);
    return QRect(rx, ry, a.width, a.height);
}

QImage grab(unsigned long window)
{
    Display_ x;
    if (!x.d)
        return {};
    XWindowAttributes a{};
    if (!XGetWindowAttributes(x.d, window, &a) || a.map_state != IsViewable)
        return {};
    // X refuses this for a window that is not viewable or lies partly off the screen; the latter
    // ends in the null check below.
    XImage *img = XGetImage(x.d, window, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!img)
        return {};
    QImage out(a.width, a.height, QImage::Format_RGB32);
    for (int y = 0; y < a.height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        // Takes the pixel as 0xRRGGBB and makes it opaque: 0x102030 becomes 0xff102030.
        for (int x0 = 0; x0 < a.width; ++x0)
            line[x0] = QRgb(XGetPixel(img, x0, y)) | 0xff000000u;
    }
    XDestroyImage(img);
    return out;
}

bool requestClose(unsigned long window)
{
    Display_ x;
    if (!x.d)
        return false;
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = XInternAtom(x.d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(XInternAtom(x.d, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    const bool ok = XSendEvent(x.d, window, False, NoEventMask, &ev) != 0;
    // Xlib buffers requests, so without the flush the message could stay in this process. True
    // means that it was sent, not that the window closed.
    XFlush(x.d);
    return ok;
}

} // namespace qztest::xwin
