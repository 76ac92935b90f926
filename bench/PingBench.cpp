// SPDX-License-Identifier: GPL-3.0-or-later
// How quickly a window answers the desktop's ping (_NET_WM_PING) while it works: the X11
// counterpart of the check after which a desktop offers to kill a window that "is not
// responding". Pings the window with the given title every 20 ms until it goes away and
// prints "name: value" lines: the longest and the median time to the answer.
//
//   tq_bench_ping TITLE [SECONDS]

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// xcb hands out replies and events as malloc'd blocks that the caller must release with free, not
// delete.
struct Free {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, Free>;

struct Disconnect {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

// Waits for the server's reply, so each call costs a round trip. The 0 asks for the atom to be
// created if nobody has used the name yet; a failed request gives XCB_ATOM_NONE.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Tries the UTF-8 title first and the older WM_NAME second; a window with neither gives an empty
// string.
std::string Title(xcb_connection_t* c, xcb_window_t w, xcb_atom_t utf8, xcb_atom_t netName) {
    using Pair = std::pair<xcb_atom_t, xcb_atom_t>;
    for (auto [property, type] : {Pair{netName, utf8}, Pair{XCB_ATOM_WM_NAME, XCB_ATOM_STRING}}) {
        // The length counts 32-bit units, so at most 1024 bytes arrive. A property stored under
        // another type comes back with length 0, which leads on to the next pair.
        Reply<xcb_get_property_reply_t> r(
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 256), nullptr));
        if (r && xcb_get_property_value_length(r.get()) > 0) {
            // Property data has no terminating zero, hence the explicit length.
            return {static_cast<const char*>(xcb_get_property_value(r.get())),
                    static_cast<std::size_t>(xcb_get_property_value_length(r.get()))};
        }
    }
    return {};
}

// The window with `title` anywhere under `parent` (a window manager frames it).
std::optional<xcb_window_t> Find(xcb_connection_t* c, xcb_window_t parent, const std::string& title,
                                 xcb_atom_t utf8, xcb_atom_t netName) {
    // No reply means the window vanished since its parent was listed; the caller then goes on with
    // the next sibling.
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr));
    if (!tree) return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        // Depth first, a window before its own children: the first exact match wins.
        if (Title(c, children[i], utf8, netName) == title) return children[i];
        if (auto found = Find(c, children[i], title, utf8, netName)) return found;
    }
    return std::nullopt;
}

bool Exists(xcb_connection_t* c, xcb_window_t w) {
    Reply<xcb_get_window_attributes_reply_t> r(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
    return r != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tq_bench_ping TITLE [SECONDS]\n");
        return 64;
    }
    const std::string title = argv[1];
    const auto limit = std::chrono::seconds(argc > 2 ? std::atoi(argv[2]) : 120);
    std::unique_ptr<xcb_connection_t, Disconnect> c(xcb_connect(nullptr, nullptr));
    // xcb_connect returns an object even when it fails, so the error has to be asked for.
    if (xcb_connection_has_error(c.get())) {
        std::fprintf(stderr, "tq_bench_ping: no X display\n");
        return 69;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c.get())).data->root;
    const xcb_atom_t protocols = Atom(c.get(), "WM_PROTOCOLS");
    const xcb_atom_t ping = Atom(c.get(), "_NET_WM_PING");
    const xcb_atom_t utf8 = Atom(c.get(), "UTF8_STRING");
    const xcb_atom_t netName = Atom(c.get(), "_NET_WM_NAME");

    const auto start = Clock::now();
    std::optional<xcb_window_t> window;
    // A TITLE starting with "0x" is taken as a window ID: "0x1a" becomes 26, and no search takes
    // place.
    if (title.rfind("0x", 0) == 0)
        window = static_cast<xcb_window_t>(std::stoul(title, nullptr, 16));
    while (!window && !(window = Find(c.get(), root, title, utf8, netName))) {
        if (Clock::now() - start > limit) {
            std::fprintf(stderr, "tq_bench_ping: no window \"%s\"\n", title.c_str());
            return 69;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The answer goes to the root window, for whoever watches its structure (Qt) or its
    // substructure (others).
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Must come before the first ping, or its answer would not be delivered to this connection.
    xcb_change_window_attributes(c.get(), root, XCB_CW_EVENT_MASK, &mask);

    std::vector<double> answers;
    int unanswered = 0;
    // The limit runs from before the search, so time spent waiting for the window shortens the
    // pinging.
    for (std::uint32_t stamp = 1; Clock::now() - start < limit; ++stamp) {
        if (!Exists(c.get(), *window)) break;
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = *window;
        event.type = protocols;
        event.data.data32[0] = ping;
        // The answer carries the stamp back, which tells it from a late answer to an earlier ping.
        event.data.data32[1] = stamp;
        event.data.data32[2] = *window;
        const auto sent = Clock::now();
        // With an empty event mask the server delivers the event to the client that created the
        // window.
        xcb_send_event(c.get(), 0, *window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&event));
        // Polling for events does not send buffered requests; without the flush the ping would
        // stay here while its time runs.
        xcb_flush(c.get());
        // A window that never answers within 10 s counts as dead for this ping.
        bool answered = false;
        while (!answered && Clock::now() - sent < std::chrono::seconds(10)) {
            // Polls instead of blocking, so that the 10 s limit holds when nothing arrives.
            std::unique_ptr<xcb_generic_event_t, Free> e(xcb_poll_for_event(c.get()));
            if (!e) {
                if (xcb_connection_has_error(c.get())) return 70;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            // The top bit marks events sent by another client: 161 & 0x7F gives 33, the client
            // message. Other notifications from the root are dropped here.
            if ((e->response_type & 0x7F) != XCB_CLIENT_MESSAGE) continue;
            const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(e.get());
            if (m->data.data32[0] == ping && m->data.data32[1] == stamp) answered = true;
        }
        if (answered) {
            answers.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
        } else if (Exists(c.get(), *window)) {
            // A window that closed during the ping is not counted. Unanswered pings enter neither
            // the median nor the maximum.
            ++unanswered;
        }
        // The pause follows the answer, so pings never overlap: an answer after 5 ms puts the next
        // ping about 25 ms after the last.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (answers.empty()) {
        std::fprintf(stderr, "tq_bench_ping: no ping was answered\n");
        return 70;
    }
    std::sort(answers.begin(), answers.end());
    std::printf("ping_answers: %zu\n", answers.size());
    std::printf("ping_unanswered: %d\n", unanswered);
    // For an even count this is the upper of the two middle values: with 4 answers, index 2, the
    // third smallest.
    std::printf("ping_median_ms: %.1f\n", answers[answers.size() / 2]);
    std::printf("ping_max_ms: %.1f\n", answers.back());
    return 0;
}
