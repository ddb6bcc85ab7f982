#include "cli/interruption.h"

#include <csignal>
#include <thread>

#include <pthread.h>
#include <unistd.h>

#include "cli/messages.h"

namespace {

// Writers share it; the interruption takes it alone and never gives it back.
std::shared_mutex writing_files;

// The signals that end a batch, except one the process was started with ignored (as a shell does
// for a command run in the background, or nohup for SIGHUP): that one stays ignored.
sigset_t interruption_signals()
{
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        struct sigaction current;
        if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            sigaddset(&signals, signal_number);
    }
    return signals;
}

// Nothing is half-written outside the lock, so ending here leaves no temporary file: the
// pictures still being retouched are simply not written.
[[noreturn]] void wait_for_interruption(sigset_t signals)
{
    int signal_number = 0;
    while (sigwait(&signals, &signal_number) != 0) {
    }
    writing_files.lock();
    print_error(
        text_printf("interrupted by signal %d; pictures not yet written are left out", signal_number));
    _exit(128 + signal_number);
}

} // namespace

void catch_interruptions()
{
    const sigset_t signals = interruption_signals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread(wait_for_interruption, signals).detach();
}

std::shared_lock<std::shared_mutex> hold_off_interruptions()
{
    return std::shared_lock<std::shared_mutex>(writing_files);
}
