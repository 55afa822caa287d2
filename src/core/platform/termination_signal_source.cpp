/*
 * Carries SIGTERM from the signal handler to the event loop through a pipe: the handler writes a
 * byte, the notifier wakes the loop, and readPipe() reports the event as ordinary code. g_writeFd
 * tells the signal handler where to write and marks the signal as owned; g_pending remembers a
 * signal that found no pipe.
 */
#include "core/platform/termination_signal_source.h"

#include "core/logger.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace zarvelo::core {
namespace {

volatile sig_atomic_t g_writeFd = -1;
volatile sig_atomic_t g_pending = 0;

void onTerminationSignal(int)
{
    // write() may change errno, which the interrupted code could be about to read.
    const int savedErrno = errno;
    g_pending = 1;
    const int fd = g_writeFd;
    if (fd >= 0) {
        const char byte = 1;
        // A full pipe already holds a pending report; losing this byte loses nothing.
        [[maybe_unused]] const auto written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

bool installHandler(struct sigaction *previous)
{
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, previous) == 0;
}

} // namespace

void catchTerminationFromStart()
{
    // A source installed later saves this same handler as m_previous, so destroying that source
    // goes back to recording signals in g_pending.
    installHandler(nullptr);
}

bool terminationPending()
{
    return g_pending != 0;
}

TerminationSignalSource::TerminationSignalSource(QObject *parent)
    : QObject(parent)
{}

TerminationSignalSource::~TerminationSignalSource()
{
    if (m_installed) {
        ::sigaction(SIGTERM, &m_previous, nullptr);
        // Withdrawn before the pipe is closed, so a late signal cannot write to a closed or reused
        // descriptor.
        g_writeFd = -1;
    }
    delete m_notifier;
    for (int fd : m_fds) {
        if (fd >= 0)
            ::close(fd);
    }
}

void TerminationSignalSource::setHandler(Handler handler)
{
    m_handler = std::move(handler);
    if (m_handler && !m_installed)
        install();
}

void TerminationSignalSource::install()
{
    const Logger log(QStringLiteral("PowerEvents"));
    if (g_writeFd >= 0) {
        log.warning(QStringLiteral("SIGTERM is already watched"));
        return;
    }
    // Non-blocking on both ends: the signal handler cannot stall on a full pipe, and the loop in
    // readPipe() ends once the pipe is empty.
    if (::pipe2(m_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        log.warning(QStringLiteral("Cannot watch SIGTERM"),
                    QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_notifier = new QSocketNotifier(m_fds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { readPipe(); });
    // Set before the handler is installed, so the first signal already finds the pipe.
    g_writeFd = m_fds[1];
    if (!installHandler(&m_previous)) {
        g_writeFd = -1;
        log.warning(QStringLiteral("Cannot watch SIGTERM"),
                    QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    // One that came before anyone watched is reported now, through the loop as any other.
    if (g_pending) {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(m_fds[1], &byte, 1);
    }
    m_installed = true;
}

void TerminationSignalSource::readPipe()
{
    char buffer[64];
    bool received = false;
    while (::read(m_fds[0], buffer, sizeof buffer) > 0)
        received = true;
    // A signal landing between the last read and this line is not lost: its byte is still in the
    // pipe and wakes the notifier again.
    g_pending = 0;
    // Several signals before the loop got here are one request to end.
    if (received && m_handler)
        m_handler(powerEvents::terminateApp);
}

} // namespace zarvelo::core
