/*
 * Measures delay as the gap between two timer ticks beyond the interval asked for. The constructor
 * sets up the spinner, the frame count and the ticker, and tick() then collects one sample per
 * tick until report() freezes the span. Signal handlers touch nothing but two process-wide flags,
 * which tick() picks up, so all work on the samples stays on the timer's thread. Constructing a
 * probe installs no handlers; startIfRequested() adds them through watchSignals().
 */
#include "app/loop_lateness_probe.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTextStream>

#include <algorithm>
#include <csignal>

namespace zarvelo::app {

namespace {

constexpr int kTickMs = 10;

// Set by the signal handlers, read by the next tick on the UI thread.
volatile std::sig_atomic_t g_restartAsked = 0;
volatile std::sig_atomic_t g_reportAsked = 0;

// Storing to a sig_atomic_t is among the few things a signal handler may do; clearing the vector
// or printing here could interrupt an allocation halfway.
void askRestart(int)
{
    g_restartAsked = 1;
}
void askReport(int)
{
    g_reportAsked = 1;
}

// The same spinner the window shows while a long step runs, kept turning in a corner.
constexpr const char *kSpinner = R"(
import QtQuick
import QtQuick.Controls
BusyIndicator {
    objectName: "loopLatenessSpinner"
    running: true
    width: 64
    height: 64
    z: 1000
}
)";

} // namespace

LoopLatenessProbe::LoopLatenessProbe(QQuickWindow *window, QObject *parent)
    : QObject(parent)
{
    // Any other kind of window, or none, gets no spinner, but the ticks are still measured.
    if (auto *view = qobject_cast<QQuickView *>(window); view && view->engine()) {
        QQmlComponent component(view->engine());
        component.setData(kSpinner, QUrl());
        if (auto *spinner = qobject_cast<QQuickItem *>(component.create())) {
            // The QObject parent owns the spinner, so it goes with the probe; the parent item
            // below only decides where it is drawn.
            spinner->setParent(this);
            spinner->setParentItem(window->contentItem());
            const auto place = [spinner, window] {
                spinner->setPosition(QPointF(window->width() - spinner->width() - 16,
                                             window->height() - spinner->height() - 16));
            };
            // The size signals fire on changes alone, so the first position has to be set by hand.
            place();
            connect(window, &QWindow::widthChanged, spinner, place);
            connect(window, &QWindow::heightChanged, spinner, place);
        } else {
            QTextStream(stderr) << "loop-lateness probe: no spinner: " << component.errorString()
                                << '\n';
        }
    }
    if (window)
        connect(window, &QQuickWindow::frameSwapped, this, [this] {
            if (!m_reported)
                ++m_frames;
        });
    m_ticker.setTimerType(Qt::PreciseTimer);
    m_ticker.setInterval(kTickMs);
    connect(&m_ticker, &QTimer::timeout, this, &LoopLatenessProbe::tick);
    // Both elapsed timers must be running before the first tick reads them.
    restart();
    m_ticker.start();
}

LoopLatenessProbe::~LoopLatenessProbe()
{
    report();
    std::signal(SIGUSR1, SIG_DFL);
    std::signal(SIGUSR2, SIG_DFL);
}

std::unique_ptr<LoopLatenessProbe> LoopLatenessProbe::startIfRequested(QQuickWindow *window)
{
    if (qEnvironmentVariable("ZARVELO_REPORT_LOOP_LATENESS") != QLatin1String("1"))
        return nullptr;
    auto probe = std::make_unique<LoopLatenessProbe>(window);
    probe->watchSignals();
    return probe;
}

void LoopLatenessProbe::watchSignals()
{
    struct sigaction restartAction = {};
    restartAction.sa_handler = askRestart;
    // System calls that a signal interrupts are resumed where possible instead of failing with
    // EINTR in unrelated code.
    restartAction.sa_flags = SA_RESTART;
    sigemptyset(&restartAction.sa_mask);
    ::sigaction(SIGUSR1, &restartAction, nullptr);
    struct sigaction reportAction = restartAction;
    reportAction.sa_handler = askReport;
    ::sigaction(SIGUSR2, &reportAction, nullptr);
}

void LoopLatenessProbe::restart()
{
    m_lateness.clear();
    m_frames = 0;
    m_reported = false;
    m_span.start();
    m_sinceTick.start();
}

void LoopLatenessProbe::tick()
{
    // A restart wins over a report asked for in the same interval: this tick clears the old
    // samples, and the next one adds its sample and prints the new span.
    if (g_restartAsked) {
        g_restartAsked = 0;
        restart();
        return;
    }
    // QElapsedTimer::restart() returns the time since the last tick and begins the next gap: 13 ms
    // gives 3, while an early tick at 9 ms gives 0, not -1.
    if (!m_reported)
        m_lateness.push_back(std::max<qint64>(0, m_sinceTick.restart() - kTickMs));
    if (g_reportAsked) {
        g_reportAsked = 0;
        report();
    }
}

QString LoopLatenessProbe::figures() const
{
    std::vector<qint64> sorted = m_lateness;
    std::sort(sorted.begin(), sorted.end());
    const auto at = [&](double share) -> qint64 {
        if (sorted.empty())
            return 0;
        // The product is cut down to an index: with 10 samples the p99 is index 9 (from 9.9) and
        // the median index 5, the upper of the two middle ones.
        return sorted[std::min(sorted.size() - 1, std::size_t(share * double(sorted.size())))];
    };
    return QStringLiteral("loop-lateness: max %1 ms, p99 %2 ms, median %3 ms, ticks %4, "
                          "frames %5 in %6 s")
        .arg(sorted.empty() ? 0 : sorted.back())
        .arg(at(0.99))
        .arg(at(0.5))
        .arg(sorted.size())
        .arg(m_frames)
        .arg(double(m_reported ? m_spanMs : m_span.elapsed()) / 1000.0, 0, 'f', 1);
}

void LoopLatenessProbe::report()
{
    if (m_reported)
        return;
    // Taken before the flag is set, because figures() switches to this stored length as soon as
    // m_reported is true.
    m_spanMs = m_span.elapsed();
    m_reported = true;
    QTextStream(stderr) << figures() << Qt::endl;
}

} // namespace zarvelo::app
