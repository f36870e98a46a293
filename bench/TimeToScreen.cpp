// time_to_screen COUNT PROGRAM [ARGUMENTS...]
//
// Starts PROGRAM and waits until COUNT of its top-level windows are on screen: each mapped and
// drawn into (the X server reports damage to it, which a toolkit causes only when it puts its
// first painted frame into the window). Prints the seconds from just before the exec to that
// moment, the process's peak resident memory in KiB and the processor time it took in seconds,
// then kills the process.
//
// Watching from outside through the X server times any program the same way, whatever toolkit
// or layer it is written with. A program's windows are told from other clients' (the window
// manager's frames, for instance) by their _NET_WM_PID.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/damage.h>
#include <xcb/xcb.h>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const char* message) {
    std::fprintf(stderr, "time_to_screen: %s\n", message);
    std::exit(2);
}

struct Watched {
    bool mapped = false;
    bool drawn = false;
    bool ours = false;
};

class Watcher {
public:
    explicit Watcher(xcb_connection_t* connection) : connection_(connection) {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        root_ = screen->root;
        const xcb_query_extension_reply_t* damage =
            xcb_get_extension_data(connection, &xcb_damage_id);
        if (!damage || !damage->present) Fail("the X server has no DAMAGE extension");
        damageEvent_ = damage->first_event + XCB_DAMAGE_NOTIFY;
        std::free(xcb_damage_query_version_reply(
            connection, xcb_damage_query_version(connection, 1, 1), nullptr));
        const char name[] = "_NET_WM_PID";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
        if (!atom) Fail("cannot intern _NET_WM_PID");
        pidAtom_ = atom->atom;
        std::free(atom);
        // New top-level windows are announced on the root window.
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection, root_, XCB_CW_EVENT_MASK, &mask);
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }

    void SetProgram(pid_t pid) { pid_ = pid; }

    // Handles one event; returns how many of the program's windows are on screen.
    int Handle(xcb_generic_event_t* event) {
        const int type = event->response_type & 0x7F;
        if (type == XCB_CREATE_NOTIFY) {
            auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
            if (created->parent == root_ && !created->override_redirect) Watch(created->window);
        } else if (type == XCB_MAP_NOTIFY) {
            auto* mapped = reinterpret_cast<xcb_map_notify_event_t*>(event);
            if (auto it = windows_.find(mapped->window); it != windows_.end()) {
                it->second.mapped = true;
                it->second.ours = BelongsToProgram(mapped->window);
            }
        } else if (type == damageEvent_) {
            auto* damaged = reinterpret_cast<xcb_damage_notify_event_t*>(event);
            if (auto it = windows_.find(damaged->drawable); it != windows_.end())
                it->second.drawn = it->second.mapped;
        } else if (type == XCB_DESTROY_NOTIFY) {
            windows_.erase(reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window);
        }
        return static_cast<int>(std::count_if(windows_.begin(), windows_.end(), [](const auto& w) {
            return w.second.ours && w.second.mapped && w.second.drawn;
        }));
    }

private:
    void Watch(xcb_window_t window) {
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
        // Reports the first drawing into the window, once; nothing is drawn while it is unmapped.
        xcb_damage_create(connection_, xcb_generate_id(connection_), window,
                          XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        Watched& watched = windows_[window];
        // It may have been mapped before the selection took effect.
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, window), nullptr);
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
            watched.mapped = true;
            watched.ours = BelongsToProgram(window);
        }
        std::free(attributes);
    }

    bool BelongsToProgram(xcb_window_t window) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        bool ours = false;
        if (reply && xcb_get_property_value_length(reply) == 4)
            ours = *static_cast<std::uint32_t*>(xcb_get_property_value(reply)) ==
                   static_cast<std::uint32_t>(pid_);
        std::free(reply);
        return ours;
    }

    xcb_connection_t* connection_;
    xcb_window_t root_;
    int damageEvent_;
    xcb_atom_t pidAtom_;
    pid_t pid_ = 0;
    std::map<xcb_window_t, Watched> windows_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) Fail("usage: time_to_screen COUNT PROGRAM [ARGUMENTS...]");
    const int wanted = std::atoi(argv[1]);
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) Fail("cannot connect to the X server");
    Watcher watcher(connection);

    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) Fail("cannot fork");
    if (pid == 0) {
        execvp(argv[2], argv + 2);
        std::perror(argv[2]);
        _exit(127);
    }
    watcher.SetProgram(pid);

    const Clock::time_point deadline = start + std::chrono::seconds(60);
    pollfd x{xcb_get_file_descriptor(connection), POLLIN, 0};
    int onScreen = 0;
    Clock::time_point shown;
    while (onScreen < wanted) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            onScreen = std::max(onScreen, watcher.Handle(event));
            std::free(event);
            if (onScreen >= wanted) break;
        }
        if (onScreen >= wanted) {
            shown = Clock::now();
            break;
        }
        if (xcb_connection_has_error(connection)) Fail("lost the X server");
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            Fail("the program ended before its windows were on screen");
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            Fail("the windows did not come on screen within a minute");
        }
        poll(&x, 1, 100);
    }

    kill(pid, SIGKILL);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    std::printf("%.6f %ld %.6f\n", std::chrono::duration<double>(shown - start).count(),
                usage.ru_maxrss, seconds(usage.ru_utime) + seconds(usage.ru_stime));
    xcb_disconnect(connection);
    return 0;
}
