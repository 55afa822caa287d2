#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QQuickWindow>
#include <QTimer>

#include <memory>
#include <vector>

namespace zarvelo::app {

// For benchmarks only: how free the UI thread stays while the program works. Started only
// when the environment variable ZARVELO_REPORT_LOOP_LATENESS is "1"; never otherwise.
// A 10 ms timer on the UI thread records how late each tick fires, while a busy indicator
// spins in the window so that frames are drawn on the same thread all along. Its figures
// go to standard error as one line:
//   loop-lateness: max M ms, p99 P ms, median D ms, ticks N, frames F in S s
// SIGUSR1 starts the measured span afresh; SIGUSR2 prints the span so far and ends it.
// Otherwise the span runs from the start to the program's end, where it is printed.
class LoopLatenessProbe final : public QObject
{
    Q_OBJECT

public:
    explicit LoopLatenessProbe(QQuickWindow *window, QObject *parent = nullptr);
    ~LoopLatenessProbe() override;

    // The probe when the variable asks for it, else none.
    static std::unique_ptr<LoopLatenessProbe> startIfRequested(QQuickWindow *window);

    // Listens for SIGUSR1 and SIGUSR2 as described above.
    void watchSignals();
    // Starts the measured span afresh.
    void restart();
    // The figures of the span so far, as the line above (without a line end).
    QString figures() const;
    // Prints the figures and ends the span; later calls print nothing.
    void report();
    // Whether the span has been printed (and ended).
    bool reported() const { return m_reported; }

private:
    void tick();

    QTimer m_ticker;
    QElapsedTimer m_sinceTick;
    QElapsedTimer m_span;
    std::vector<qint64> m_lateness;
    qint64 m_frames = 0;
    qint64 m_spanMs = 0;
    bool m_reported = false;
};

} // namespace zarvelo::app
