#include "platform/display/stackingcover.h"

#include <QtGlobal>

#ifdef VRILLANE_HAVE_XCB_SHM
#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QRegion>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// The window told of a change (the root, for a child's) and the window
// changed, where an event has them as `event` and `window`.
template <typename Event>
std::pair<xcb_window_t, xcb_window_t> toldAndChanged(const void *message)
{
    const auto *e = static_cast<const Event *>(message);
    return { e->event, e->window };
}

struct FreeReply
{
    void operator()(void *reply) const { std::free(reply); }
};
template<typename T>
using Reply = std::unique_ptr<T, FreeReply>;

xcb_atom_t atom(xcb_connection_t *connection, const QByteArray &name)
{
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, std::uint16_t(name.size()), name.constData()), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The screen's top-level windows as the program's connection sees them:
// told by the server of every change among them (the events go to this
// filter alone where Qt did not ask for them, so Qt's handling is as
// before), counted, and looked through on demand. One for the whole
// program, on Qt's connection, gone with the application.
class RootStacking : public QObject, public QAbstractNativeEventFilter
{
public:
    // The one for this root, made on first use; null if the program has one
    // for another screen's root.
    static RootStacking *of(xcb_connection_t *connection, xcb_window_t root);

    ~RootStacking() override;

    std::uint64_t changes() const { return m_changes; }
    // Whether a compositing manager runs and the mapped, opaque top-level
    // windows above window's together cover all of it.
    bool covers(xcb_window_t window);

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    RootStacking(xcb_connection_t *connection, xcb_window_t root);
    // Asks for the events of the root's children, added to those Qt asks for.
    void select();

    xcb_connection_t *m_connection;
    xcb_window_t m_root;
    xcb_atom_t m_compositing = XCB_ATOM_NONE;
    xcb_atom_t m_opacity = XCB_ATOM_NONE;
    std::uint64_t m_changes = 1;
    // Whether the root's child events come to the program for this alone.
    bool m_ours = false;
};

QPointer<RootStacking> rootStacking;

RootStacking *RootStacking::of(xcb_connection_t *connection, xcb_window_t root)
{
    if (!rootStacking)
        rootStacking = new RootStacking(connection, root);
    return rootStacking->m_root == root && rootStacking->m_connection == connection ? rootStacking.data() : nullptr;
}

RootStacking::RootStacking(xcb_connection_t *connection, xcb_window_t root)
    : QObject(QCoreApplication::instance())
    , m_connection(connection)
    , m_root(root)
{
    // The compositing manager of the screen owns this selection.
    int screen = 0;
    for (auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection)); roots.rem; xcb_screen_next(&roots)) {
        if (roots.data->root == root)
            break;
        ++screen;
    }
    m_compositing = atom(connection, "_NET_WM_CM_S" + QByteArray::number(screen));
    m_opacity = atom(connection, "_NET_WM_WINDOW_OPACITY");
    select();
    QCoreApplication::instance()->installNativeEventFilter(this);
}

RootStacking::~RootStacking()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

void RootStacking::select()
{
    const Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, m_root), nullptr));
    if (!attributes)
        return;
    if (attributes->your_event_mask & XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY) {
        // Qt asked for them itself, and handles them.
        return;
    }
    m_ours = true;
    const std::uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_connection);
}

bool RootStacking::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result)
{
    Q_UNUSED(result);
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // Each of these starts with the window told (the root for a child's
    // change) and the window changed.
    xcb_window_t told = XCB_WINDOW_NONE;
    xcb_window_t changed = XCB_WINDOW_NONE;
    switch (event->response_type & 0x7f) {
    case XCB_CREATE_NOTIFY: {
        const auto *e = static_cast<const xcb_create_notify_event_t *>(message);
        told = e->parent;
        changed = e->window;
        break;
    }
    case XCB_DESTROY_NOTIFY: std::tie(told, changed) = toldAndChanged<xcb_destroy_notify_event_t>(message); break;
    case XCB_UNMAP_NOTIFY: std::tie(told, changed) = toldAndChanged<xcb_unmap_notify_event_t>(message); break;
    case XCB_MAP_NOTIFY: std::tie(told, changed) = toldAndChanged<xcb_map_notify_event_t>(message); break;
    case XCB_REPARENT_NOTIFY: std::tie(told, changed) = toldAndChanged<xcb_reparent_notify_event_t>(message); break;
    case XCB_CONFIGURE_NOTIFY: std::tie(told, changed) = toldAndChanged<xcb_configure_notify_event_t>(message); break;
    case XCB_GRAVITY_NOTIFY: std::tie(told, changed) = toldAndChanged<xcb_gravity_notify_event_t>(message); break;
    case XCB_CIRCULATE_NOTIFY: std::tie(told, changed) = toldAndChanged<xcb_circulate_notify_event_t>(message); break;
    default:
        return false;
    }
    if (told != m_root)
        return false;
    // The root's own change (the screen resized) is Qt's.
    if (changed == m_root)
        return false;
    ++m_changes;
    return m_ours;
}

bool RootStacking::covers(xcb_window_t window)
{
    // All asked at once, for one wait.
    const auto ownerCookie = xcb_get_selection_owner(m_connection, m_compositing);
    const auto geometryCookie = xcb_get_geometry(m_connection, window);
    const auto placeCookie = xcb_translate_coordinates(m_connection, window, m_root, 0, 0);
    const auto parentCookie = xcb_query_tree(m_connection, window);
    const auto stackCookie = xcb_query_tree(m_connection, m_root);
    const Reply<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(m_connection, ownerCookie, nullptr));
    const Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(m_connection, geometryCookie, nullptr));
    const Reply<xcb_translate_coordinates_reply_t> place(
            xcb_translate_coordinates_reply(m_connection, placeCookie, nullptr));
    Reply<xcb_query_tree_reply_t> parent(xcb_query_tree_reply(m_connection, parentCookie, nullptr));
    const Reply<xcb_query_tree_reply_t> stack(xcb_query_tree_reply(m_connection, stackCookie, nullptr));
    // Without a compositing manager the server tells the window itself.
    if (!owner || owner->owner == XCB_WINDOW_NONE || !geometry || !place || !parent || !stack)
        return false;

    // The window's top-level ancestor: the window manager's frame, or the
    // window itself where it has none.
    xcb_window_t top = window;
    for (int depth = 0; parent && parent->parent != m_root; ++depth) {
        if (parent->parent == XCB_WINDOW_NONE || depth == 16)
            return false;
        top = parent->parent;
        parent.reset(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, top), nullptr));
    }
    if (!parent)
        return false;

    // Children in stacking order, the lowest first.
    const xcb_window_t *children = xcb_query_tree_children(stack.get());
    const int count = xcb_query_tree_children_length(stack.get());
    int above = 0;
    while (above < count && children[above] != top)
        ++above;
    if (above == count)
        return false;
    ++above;

    struct Look
    {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
        xcb_get_property_cookie_t opacity;
    };
    std::vector<Look> looks;
    looks.reserve(std::size_t(count - above));
    for (int i = above; i < count; ++i) {
        looks.push_back({ xcb_get_window_attributes(m_connection, children[i]),
                          xcb_get_geometry(m_connection, children[i]),
                          xcb_get_property(m_connection, 0, children[i], m_opacity, XCB_ATOM_CARDINAL, 0, 1) });
    }
    QRegion shown(place->dst_x, place->dst_y, geometry->width, geometry->height);
    for (const Look &look : looks) {
        const Reply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(m_connection, look.attributes, nullptr));
        const Reply<xcb_get_geometry_reply_t> frame(xcb_get_geometry_reply(m_connection, look.geometry, nullptr));
        const Reply<xcb_get_property_reply_t> opacity(
                xcb_get_property_reply(m_connection, look.opacity, nullptr));
        if (!attributes || !frame || attributes->map_state != XCB_MAP_STATE_VIEWABLE
            || attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
            continue;
        // An alpha channel, or an opacity the compositing manager blends
        // with, may let the window show through.
        if (frame->depth == 32)
            continue;
        if (opacity && opacity->format == 32 && xcb_get_property_value_length(opacity.get()) >= 4
            && *static_cast<const std::uint32_t *>(xcb_get_property_value(opacity.get())) != 0xffffffffu)
            continue;
        const int border = frame->border_width;
        shown -= QRegion(frame->x, frame->y, frame->width + 2 * border, frame->height + 2 * border);
    }
    return shown.isEmpty();
}

} // namespace
#endif

bool StackingCover::isCovered(unsigned long window)
{
#ifdef VRILLANE_HAVE_XCB_SHM
    if (window == 0 || QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    if (window != m_window) {
        m_window = window;
        m_changesSeen = 0;
        m_covered = false;
        m_lastCheck = {};
        const Reply<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(connection, xcb_query_tree(connection, xcb_window_t(window)), nullptr));
        m_root = tree ? tree->root : 0;
    }
    RootStacking *stacking = m_root ? RootStacking::of(connection, xcb_window_t(m_root)) : nullptr;
    if (!stacking)
        return false;
    // Changes close together (a window dragged) are looked at together; an
    // animation's loop comes back here a few times a second even unseen.
    const auto now = std::chrono::steady_clock::now();
    if (stacking->changes() != m_changesSeen && now - m_lastCheck >= CheckInterval) {
        m_changesSeen = stacking->changes();
        m_lastCheck = now;
        m_covered = stacking->covers(xcb_window_t(window));
    }
    return m_covered;
#else
    Q_UNUSED(window);
    return false;
#endif
}
