#include "forms/Lifetime.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>

namespace {

// Termination signals are caught from the process's first moments. Until the event loop
// watches for them there is nothing to finish, no window and nothing written, so a request ends
// the process at once with 0; afterwards it waits in this pipe for the event loop, so that the
// program ends as when its main window is closed.
int signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t eventLoopWatches = 0;

void OnTerminationSignal(int) {
    if (!eventLoopWatches) _exit(0);
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

bool CatchTerminationSignals() {
    if (signalPipe[0] != -1) return true;
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        // A signal the starter has the process ignore stays ignored (nohup's SIGHUP).
        struct sigaction current = {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
    return true;
}

// A polite request to end (SIGTERM, SIGHUP when the session ends, SIGINT) ends the event loop
// as closing the main form does, so the program finishes normally.
void WatchTerminationSignals(QObject* context, void (*endEventLoop)()) {
    if (!CatchTerminationSignals()) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, [endEventLoop] {
        char bytes[16];
        while (read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        endEventLoop();
    });
    eventLoopWatches = 1;
}
