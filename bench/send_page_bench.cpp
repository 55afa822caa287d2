// The send page open while a send of 1,000 small files runs to one of its devices: the
// UI thread's time per progress tick (the session and its progress change, the page folds
// them into its cards and the frame is drawn), and how late a 10 ms timer on the UI thread
// fires meanwhile, with the placeholder's shimmer animating. Then a selection of 5,000
// photos (1600 x 1200 JPEG files) with previews on: the time from expanding the panel to
// its first drawn frame, and the UI thread's longest stall until every shown preview is
// decoded. Run offscreen in the sandbox:
//   bash scripts/sandbox.sh build/release/bench/send_page_bench [TICK_MS]

#include "core/settings_state.h"
#include "ui/common/navigator.h"
#include "ui/send/send_page_view_model.h"
#include "ui/view_module.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <numeric>
#include <vector>

using namespace zarvelo;

namespace {

struct Figures
{
    double mean = 0;
    double p95 = 0;
    double max = 0;
};

Figures figuresOf(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const double sum = std::accumulate(values.begin(), values.end(), 0.0);
    return {sum / double(values.size()), values[std::min(values.size() - 1, values.size() * 95 / 100)],
            values.back()};
}

// 5,000 photos: links to one 1600 x 1200 JPEG, so each is decoded on its own.
QList<core::CrossFile> photosIn(const QString &folder, int count)
{
    QImage image(1600, 1200, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    const QString original = QDir(folder).filePath(QStringLiteral("original.jpg"));
    image.save(original, "JPEG", 85);
    QList<core::CrossFile> photos;
    for (int i = 0; i < count; ++i) {
        core::CrossFile photo;
        photo.name = QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        photo.path = QDir(folder).filePath(photo.name);
        QFile::link(original, *photo.path);
        photo.size = QFileInfo(original).size();
        photo.fileType = core::FileType::image;
        photos.append(photo);
    }
    return photos;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    const int tickMillis = argc > 1 ? QString(argv[1]).toInt() : 50;
    constexpr int kFiles = 1000;
    constexpr int kFileSize = 20 * 1024;

    auto selection = std::make_shared<core::Notifier<QList<core::CrossFile>>>();
    auto nearby = std::make_shared<core::Notifier<core::NearbyDevicesState>>();
    auto favorites = std::make_shared<core::Notifier<std::vector<core::FavoriteDevice>>>();
    auto settings = std::make_shared<core::Notifier<core::SettingsState>>();
    auto sessions = std::make_shared<core::Notifier<ui::SendSessionMap>>();
    auto progress = std::make_shared<core::Notifier<ui::TransferProgressMap>>();

    core::NearbyDevicesState devices;
    devices.scanningNow = true;
    core::Device target;
    for (int i = 0; i < 6; ++i) {
        core::Device device;
        device.ip = QStringLiteral("192.168.1.%1").arg(10 + i);
        device.fingerprint = QStringLiteral("fp-%1").arg(i);
        device.alias = QStringLiteral("Device %1").arg(i);
        device.deviceType = core::DeviceType::linux;
        devices.devices.insert_or_assign(device.ip, device);
        if (i == 2)
            target = device;
    }
    nearby->setState(devices);
    QList<core::CrossFile> files;
    core::SendSessionState session;
    session.sessionId = QStringLiteral("bench");
    session.target = target;
    session.status = core::SessionStatus::sending;
    session.startTime = QDateTime::currentMSecsSinceEpoch();
    core::TransferProgress record;
    for (int i = 0; i < kFiles; ++i) {
        core::CrossFile file;
        file.name = QStringLiteral("file-%1.txt").arg(i);
        file.size = kFileSize;
        file.path = QStringLiteral("/bench/") + file.name;
        files.append(file);
        core::SendingFile sending;
        sending.file.id = QString::number(i);
        sending.file.fileName = file.name;
        sending.file.size = kFileSize;
        sending.token = QStringLiteral("t%1").arg(i);
        session.files.insert_or_assign(sending.file.id, sending);
        record.fileSizes.insert_or_assign(sending.file.id, kFileSize);
    }
    record.totalBytes = qint64(kFiles) * kFileSize;
    selection->setState(files);

    ui::SendPageSources sources;
    sources.selection = ui::watchedOf<QList<core::CrossFile>>(selection);
    sources.nearby = ui::watchedOf<core::NearbyDevicesState>(nearby);
    sources.favorites = ui::watchedOf<std::vector<core::FavoriteDevice>>(favorites);
    sources.settings = ui::watchedOf<core::SettingsState>(settings);
    sources.sessions = ui::watchedOf<ui::SendSessionMap>(sessions);
    sources.progress = ui::watchedOf<ui::TransferProgressMap>(progress);
    sources.largeChunks = [](const core::Device &) { return true; };
    ui::SendPageActions actions;
    actions.nowMillis = [] { return QDateTime::currentMSecsSinceEpoch(); };
    ui::SendPageViewModel model(std::move(sources), std::move(actions), nullptr);

    QQuickView view;
    ui::prepareViewEngine(*view.engine());
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setInitialProperties({{"model", QVariant::fromValue<QObject *>(&model)}, {"wide", true}});
    view.setSource(ui::Navigator::viewUrl(QStringLiteral("send/SendPage.qml")));
    if (!view.rootObject()) {
        QTextStream(stderr) << "the send page did not load\n";
        return 1;
    }
    view.resize(1000, 720);
    view.show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        app.processEvents();

    // A 10 ms timer on the UI thread: how late each firing comes.
    std::vector<double> lateness;
    QElapsedTimer sinceLast;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (sinceLast.isValid())
            lateness.push_back(std::max(0.0, double(sinceLast.nsecsElapsed()) / 1e6 - 10.0));
        sinceLast.restart();
    });

    // Each tick finishes the next files and moves the progress on, as the send does.
    std::vector<double> tickMillisSpent;
    int done = 0;
    const int perTick = 10;
    QTimer ticker;
    ticker.setInterval(tickMillis);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        QElapsedTimer spent;
        spent.start();
        const int next = std::min(kFiles, done + perTick);
        session.files.at(QString::number(std::min(next, kFiles - 1))).status = core::FileStatus::sending;
        for (int i = done; i < next; ++i) {
            const QString id = QString::number(i);
            session.files.at(id).status = core::FileStatus::finished;
            record.fractions.insert_or_assign(id, 1.0);
            record.statuses.insert_or_assign(id, core::FileStatus::finished);
        }
        done = next;
        record.transferredBytes = qint64(done) * kFileSize;
        ui::SendSessionMap map;
        map.insert_or_assign(session.sessionId, session);
        sessions->setState(std::move(map));
        ui::TransferProgressMap records;
        records.insert_or_assign(session.sessionId, record);
        progress->setState(std::move(records));
        model.refreshNow();
        // The frame of this change, drawn on this thread by the offscreen window.
        view.grabWindow();
        tickMillisSpent.push_back(double(spent.nsecsElapsed()) / 1e6);
        if (done >= kFiles) {
            ticker.stop();
            probe.stop();
            app.quit();
        }
    });
    probe.start();
    ticker.start();
    app.exec();

    // The large selection: collapsed first, as a drop leaves it, then expanded.
    QTemporaryDir photoFolder;
    constexpr int kPhotos = 5000;
    core::SettingsState grid = settings->state();
    grid.uploadGridView = true;
    grid.filePreviews = true;
    settings->setState(grid);
    sessions->setState({});
    progress->setState({});
    QElapsedTimer collapsedTimer;
    collapsedTimer.start();
    selection->setState(photosIn(photoFolder.path(), kPhotos));
    model.refreshNow();
    view.grabWindow();
    const double collapsedMillis = double(collapsedTimer.nsecsElapsed()) / 1e6;
    QElapsedTimer settleAfterAdd;
    settleAfterAdd.start();
    while (settleAfterAdd.elapsed() < 500)
        app.processEvents();

    std::vector<double> expandLateness;
    QElapsedTimer sinceExpandTick;
    QTimer expandProbe;
    expandProbe.setTimerType(Qt::PreciseTimer);
    expandProbe.setInterval(10);
    QObject::connect(&expandProbe, &QTimer::timeout, [&] {
        if (sinceExpandTick.isValid())
            expandLateness.push_back(std::max(0.0, double(sinceExpandTick.nsecsElapsed()) / 1e6 - 10.0));
        sinceExpandTick.restart();
    });
    expandProbe.start();
    QElapsedTimer expandTimer;
    expandTimer.start();
    view.rootObject()->setProperty("panelExpanded", true);
    view.grabWindow();
    const double expandMillis = double(expandTimer.nsecsElapsed()) / 1e6;
    // Until the shown previews are decoded and drawn: three seconds at most.
    QElapsedTimer afterExpand;
    afterExpand.start();
    while (afterExpand.elapsed() < 3000) {
        app.processEvents(QEventLoop::AllEvents, 16);
        view.grabWindow();
    }
    expandProbe.stop();
    // Delegates are visual children only.
    int tiles = 0;
    std::function<void(QQuickItem *)> count = [&](QQuickItem *item) {
        if (item->objectName().startsWith(QStringLiteral("selectionTile_")))
            ++tiles;
        for (QQuickItem *child : item->childItems())
            count(child);
    };
    count(view.contentItem());
    const Figures stall = figuresOf(expandLateness);

    const Figures tick = figuresOf(tickMillisSpent);
    const Figures late = figuresOf(lateness);
    QTextStream out(stdout);
    out << "send of " << kFiles << " files, " << tickMillisSpent.size() << " progress ticks every "
        << tickMillis << " ms, send page open with the shimmer running\n";
    out << QStringLiteral("UI thread per progress tick (ms): mean %1  p95 %2  max %3\n")
               .arg(tick.mean, 0, 'f', 2).arg(tick.p95, 0, 'f', 2).arg(tick.max, 0, 'f', 2);
    out << QStringLiteral("10 ms timer lateness (ms, %1 firings): mean %2  p95 %3  max %4\n")
               .arg(lateness.size()).arg(late.mean, 0, 'f', 2).arg(late.p95, 0, 'f', 2)
               .arg(late.max, 0, 'f', 2);
    out << QStringLiteral("%1 photos selected, previews on: collapsed panel updated and drawn in %2 ms\n")
               .arg(kPhotos).arg(collapsedMillis, 0, 'f', 1);
    out << QStringLiteral("expanding the panel to its first frame: %1 ms, %2 tiles built\n")
               .arg(expandMillis, 0, 'f', 1).arg(tiles);
    out << QStringLiteral("UI thread over the 3 s after expanding, 10 ms timer lateness (ms, %1 firings): "
                          "p95 %2  max (longest stall) %3\n")
               .arg(expandLateness.size()).arg(stall.p95, 0, 'f', 2).arg(stall.max, 0, 'f', 2);
    return 0;
}
