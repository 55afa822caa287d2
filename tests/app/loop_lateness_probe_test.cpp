#include "app/loop_lateness_probe.h"

#include "support/async.h"
#include "ui/view_module.h"

#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>

using namespace zarvelo;
using namespace zarvelo::test;
using namespace std::chrono_literals;

namespace {

struct Figures
{
    qint64 ticks = -1;
    qint64 frames = -1;
};

// The counts in the probe's line, -1 each when the line does not read as it should.
Figures figuresOf(const QString &line)
{
    static const QRegularExpression form(QStringLiteral(
        R"(^loop-lateness: max \d+ ms, p99 \d+ ms, median \d+ ms, ticks (\d+), frames (\d+) in [\d.]+ s$)"));
    const auto match = form.match(line);
    if (!match.hasMatch())
        return {};
    return {match.captured(1).toLongLong(), match.captured(2).toLongLong()};
}

} // namespace

TEST(LoopLatenessProbe, StaysOffUnlessItsVariableIsOne)
{
    QQuickView view;
    for (const char *value : {"", "0", "yes"}) {
        qputenv("ZARVELO_REPORT_LOOP_LATENESS", value);
        EXPECT_EQ(app::LoopLatenessProbe::startIfRequested(&view), nullptr) << value;
    }
    qunsetenv("ZARVELO_REPORT_LOOP_LATENESS");
    EXPECT_EQ(app::LoopLatenessProbe::startIfRequested(&view), nullptr);
}

// The benchmark reads one span of ticks and the frames drawn meanwhile: the spinner must
// load and keep the window drawing, and the two signals must start and end the span.
TEST(LoopLatenessProbe, KeepsTheWindowDrawingAndMeasuresTheSpanBetweenTheSignals)
{
    QQuickView view;
    ui::prepareViewEngine(*view.engine());
    view.resize(400, 300);
    view.show();
    qputenv("ZARVELO_REPORT_LOOP_LATENESS", "1");
    auto probe = app::LoopLatenessProbe::startIfRequested(&view);
    qunsetenv("ZARVELO_REPORT_LOOP_LATENESS");
    ASSERT_NE(probe, nullptr);

    QQuickItem *spinner = nullptr;
    for (QQuickItem *item : view.contentItem()->childItems())
        if (item->objectName() == QLatin1String("loopLatenessSpinner"))
            spinner = item;
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_TRUE(spinner->property("running").toBool());
    EXPECT_GT(spinner->x() + spinner->width(), 300);

    // Frames keep coming while nothing but the spinner changes.
    ASSERT_TRUE(runUntil(
        [&] {
            const Figures now = figuresOf(probe->figures());
            return now.frames >= 10 && now.ticks >= 10;
        },
        30s))
        << probe->figures().toStdString();
    const qint64 before = figuresOf(probe->figures()).ticks;

    std::raise(SIGUSR1);
    ASSERT_TRUE(runUntil([&] { return figuresOf(probe->figures()).ticks < before; }, 30s))
        << probe->figures().toStdString();
    ASSERT_TRUE(runUntil([&] { return figuresOf(probe->figures()).ticks >= 3; }, 30s));

    std::raise(SIGUSR2);
    ASSERT_TRUE(runUntil([&] { return probe->reported(); }, 30s));
    const QString ended = probe->figures();
    EXPECT_GE(figuresOf(ended).ticks, 3) << ended.toStdString();
    runFor(200ms);
    EXPECT_EQ(probe->figures(), ended);

    // A new span may follow the printed one.
    std::raise(SIGUSR1);
    EXPECT_TRUE(runUntil([&] { return !probe->reported(); }, 30s));
}
