#include "view_fixture.h"

#include "core/core_providers.h"
#include "core/persistence_service.h"
#include "protocol/receive/receive_history_notifier.h"
#include "protocol/send/selected_files.h"
#include "core/settings_notifier.h"
#include "ui/common/navigator.h"
#include "ui/home/drop_target.h"
#include "ui/send/add_selected_files.h"
#include "ui/send/pick_files.h"
#include "ui/send/send_page_view_model.h"
#include "ui/transfer/quick_options_model.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

namespace zarvelo::tools {

namespace {

void writeFile(const QString &path)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("zarvelo");
}

} // namespace

ViewFixture::ViewFixture(QObject *parent)
    : QObject(parent)
    , m_store(std::make_shared<core::MemoryKeyValueStore>(core::StoreValue::object()))
{
    m_container.supply(core::persistenceProvider,
                       std::make_shared<core::PersistenceService>(
                           m_store, QDir::tempPath() + QStringLiteral("/zarvelo-fixture-inbox")));
    m_container.supply(core::dynamicColorsProvider, std::optional<core::SystemColors>());
    ui::HomeActions actions;
    actions.runQuickScan = [this]() -> QCoro::Task<void> {
        ++m_quickScans;
        emit quickScansChanged();
        co_return;
    };
    actions.restartServerFromSettings = [this]() -> QCoro::Task<void> {
        setServerRunning(true);
        co_return;
    };
    actions.setGridView = [this](bool enabled) -> QCoro::Task<void> {
        co_await m_container.read(core::settingsProvider).setGridView(enabled);
    };
    m_views = std::make_unique<ui::WindowViews>(m_container, std::move(actions));

    m_nearby = std::make_shared<core::Notifier<core::NearbyDevicesState>>();
    m_favorites = std::make_shared<core::Notifier<std::vector<core::FavoriteDevice>>>();
    m_sessions = std::make_shared<core::Notifier<ui::SendSessionMap>>();
    m_progress = std::make_shared<core::Notifier<ui::TransferProgressMap>>();
    m_dialogs = std::make_shared<core::AnsweredFileDialogs>();
    auto selection = m_container.readShared(protocol::selectedFilesProvider);
    ui::SendPageSources sources;
    sources.selection = ui::watchedOf<QList<core::CrossFile>>(selection);
    sources.nearby = ui::watchedOf<core::NearbyDevicesState>(m_nearby);
    sources.favorites = ui::watchedOf<std::vector<core::FavoriteDevice>>(m_favorites);
    sources.settings =
        ui::watchedOf<core::SettingsState>(m_container.readShared(core::settingsProvider));
    sources.sessions = ui::watchedOf<ui::SendSessionMap>(m_sessions);
    sources.progress = ui::watchedOf<ui::TransferProgressMap>(m_progress);
    sources.removeSelectedFile = [selection](int index) { selection->removeSelectedFileAt(index); };
    sources.clearSelectedFiles = [selection] { selection->clearSelectedFiles(); };
    sources.largeChunks = [](const core::Device &) { return true; };
    ui::SendPageActions send;
    send.startSend = [this](core::Device device) -> QCoro::Task<void> {
        m_tapped.append(device.alias);
        emit tappedDevicesChanged();
        co_return;
    };
    send.startManualScan = [this]() -> QCoro::Task<void> {
        ++m_manualScans;
        emit manualScansChanged();
        co_return;
    };
    send.setHideDeviceTypes = [this](std::vector<core::DeviceType> types) -> QCoro::Task<void> {
        co_await m_container.read(core::settingsProvider).setHideDeviceTypes(std::move(types));
    };
    send.setUploadGridView = [this](bool enabled) -> QCoro::Task<void> {
        co_await m_container.read(core::settingsProvider).setUploadGridView(enabled);
    };
    send.pickFilesForSend = [this, selection]() -> QCoro::Task<void> {
        co_await ui::pickFilesForSend(*m_dialogs, selection, &m_views->navigator());
    };
    send.openUrl = [](QUrl) {};
    // A fixed clock: the card of the running send shows the same time left every time.
    send.nowMillis = [] { return qint64(1700000060000); };
    m_views->createSendPage(std::move(sources), std::move(send));
    m_selection = m_container.read(protocol::selectedFilesProvider)
                      .listen([this](const QList<core::CrossFile> &) { emit selectionChanged(); });
    setServerRunning(true);
    m_port = std::make_unique<ui::WindowUiPort>(&m_views->navigator(),
                                                m_container.readShared(core::serverStateProvider),
                                                [] {});
}

ViewFixture::~ViewFixture()
{
    m_port.reset();
    m_views.reset();
    if (!m_dropRoot.isEmpty())
        QDir(m_dropRoot).removeRecursively();
    if (!m_sampleRoot.isEmpty())
        QDir(m_sampleRoot).removeRecursively();
}

QObject *ViewFixture::navigator()
{
    return &m_views->navigator();
}

QObject *ViewFixture::home()
{
    return &m_views->home();
}

QObject *ViewFixture::sendPage()
{
    return m_views->sendPage();
}

QObject *ViewFixture::dropTarget()
{
    return &m_views->dropTarget();
}

int ViewFixture::selectedCount() const
{
    return int(const_cast<core::StateContainer &>(m_container)
                   .read(protocol::selectedFilesProvider)
                   .state()
                   .size());
}

void ViewFixture::setUnread(int count)
{
    protocol::HistoryList entries;
    for (int i = 0; i < count; ++i) {
        core::HistoryEntry entry;
        entry.id = QString::number(i);
        entry.fileName = QStringLiteral("photo-%1.jpg").arg(i);
        entry.unread = true;
        entries.push_back(entry);
    }
    m_container.read(protocol::receiveHistoryProvider).setState(std::move(entries));
}

void ViewFixture::setServerRunning(bool running)
{
    auto &server = m_container.read(core::serverStateProvider);
    if (!running) {
        server.setState(std::nullopt);
        return;
    }
    core::ServerState state;
    state.alias = QStringLiteral("Fixture");
    state.port = 49284;
    server.setState(state);
}

void ViewFixture::finishStartup()
{
    m_views->home().setStartupDone();
}

void ViewFixture::openFrame(const QString &name)
{
    m_lastResult.clear();
    QVariantMap properties;
    ui::RouteKind kind = ui::RouteKind::dialog;
    QString file;
    if (name == QLatin1String("confirm")) {
        file = QStringLiteral("components/ConfirmDialog.qml");
        properties = {{"title", "Reset settings?"}, {"message", "This action cannot be undone."}};
    } else if (name == QLatin1String("message")) {
        file = QStringLiteral("components/MessageDialog.qml");
        properties = {{"title", "Overwrite file?"}, {"message", "holiday.jpg"}};
    } else if (name == QLatin1String("textInput")) {
        file = QStringLiteral("components/TextInputDialog.qml");
        properties = {{"title", "Device name"}, {"initialText", "Desk"}};
    } else {
        kind = ui::RouteKind::sheet;
        file = QStringLiteral("components/NoticeSheet.qml");
        properties = {{"title", "Pair with Phone?"},
                      {"message", "As soon as your pairing request is approved, you can upload "
                                  "files to this device."},
                      {"buttonLabel", "Send Pairing Request"}};
    }
    [](QPointer<ViewFixture> self, QCoro::Task<QVariant> task) -> QCoro::Task<void> {
        const QVariant result = co_await std::move(task);
        if (!self)
            co_return;
        self->m_lastResult = !result.isValid()                    ? QStringLiteral("none")
                             : result.typeId() == QMetaType::Bool ? QString(result.toBool() ? "true" : "false")
                                                                  : result.toString();
        emit self->resultArrived();
    }(this, m_views->navigator().open(kind, ui::Navigator::viewUrl(file), properties));
}

QString ViewFixture::makeDropTree()
{
    QTemporaryDir dir;
    dir.setAutoRemove(false);
    m_dropRoot = dir.path();
    const QString root = m_dropRoot + QStringLiteral("/holiday");
    QDir().mkpath(root + QStringLiteral("/day two"));
    writeFile(root + QStringLiteral("/beach.jpg"));
    writeFile(root + QStringLiteral("/.hidden.txt"));
    writeFile(root + QStringLiteral("/day two/notes.txt"));
    return root;
}

void ViewFixture::setSendDevices(const QString &scene)
{
    core::NearbyDevicesState nearby;
    nearby.scanningNow = scene == QLatin1String("scanning");
    std::vector<core::FavoriteDevice> favorites;
    ui::SendSessionMap sessions;
    ui::TransferProgressMap progress;
    if (scene == QLatin1String("three")) {
        const auto add = [&](QString ip, QString alias, core::DeviceType type, QString model,
                             bool favorite) {
            core::Device device;
            device.ip = ip;
            device.port = 49284;
            device.fingerprint = QStringLiteral("fp-") + alias;
            device.alias = alias;
            device.deviceType = type;
            if (!model.isEmpty())
                device.deviceModel = model;
            nearby.devices.insert_or_assign(ip, device);
            if (favorite) {
                core::FavoriteDevice f;
                f.id = alias;
                f.fingerprint = device.fingerprint;
                f.alias = alias;
                f.ip = ip;
                f.pairId = QStringLiteral("pair-") + alias;
                favorites.push_back(f);
            }
            return device;
        };
        const core::Device desk = add("192.168.1.20", "Studio Desk", core::DeviceType::windows,
                                      "Windows", true);
        add("192.168.1.31", "Anna's Phone", core::DeviceType::android, "Pixel 8", true);
        add("192.168.1.44", "Living Room Laptop", core::DeviceType::linux, "", false);

        core::SendSessionState session;
        session.sessionId = "session-1";
        session.target = desk;
        session.status = core::SessionStatus::sending;
        session.startTime = 1700000000000;
        core::TransferProgress record;
        for (int i = 1; i <= 5; ++i) {
            core::SendingFile file;
            file.file.id = QString::number(i);
            file.file.fileName = QStringLiteral("holiday-%1.jpg").arg(i);
            file.file.size = 40 * 1024 * 1024;
            file.token = QStringLiteral("token-%1").arg(i);
            file.status = i <= 2 ? core::FileStatus::finished
                        : i == 3 ? core::FileStatus::sending : core::FileStatus::queue;
            session.files.insert_or_assign(file.file.id, file);
            record.fractions.insert_or_assign(file.file.id, i <= 2 ? 1.0 : i == 3 ? 0.5 : 0.0);
        }
        record.totalBytes = 5 * 40 * 1024 * 1024;
        record.transferredBytes = record.totalBytes / 2;
        sessions.insert_or_assign(session.sessionId, session);
        progress.insert_or_assign(session.sessionId, record);
    }
    m_favorites->setState(std::move(favorites));
    m_sessions->setState(std::move(sessions));
    m_progress->setState(std::move(progress));
    m_nearby->setState(std::move(nearby));
    m_views->sendPage()->refreshNow();
}

void ViewFixture::selectFiles(int count)
{
    static const char *const names[] = {"beach.jpg", "report.pdf", "song.mp3", "notes.txt",
                                        "clip.mp4", "archive.zip"};
    QList<core::CrossFile> files;
    for (int i = 0; i < count; ++i) {
        core::CrossFile file;
        const QString name = QString::fromLatin1(names[i % 6]);
        file.name = i < 6 ? name : QStringLiteral("%1-%2").arg(i).arg(name);
        file.path = QStringLiteral("/home/ann/%1/%2").arg(i % 2 ? "Documents" : "Pictures", file.name);
        file.size = 1024 * (i + 1) * 37;
        file.fileType = ui::fileTypeForName(file.name);
        files.append(file);
    }
    m_container.read(protocol::selectedFilesProvider).setSelectedFiles(files);
    m_views->sendPage()->refreshNow();
}

void ViewFixture::answerFilePicker(const QStringList &paths)
{
    m_dialogs->queueAnswer(paths);
}

QString ViewFixture::writeSampleImage(const QString &name, int width, int height)
{
    if (m_sampleRoot.isEmpty()) {
        QTemporaryDir dir;
        dir.setAutoRemove(false);
        m_sampleRoot = dir.path();
    }
    // A sky over a sea, so a preview is recognisable in a screenshot.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, width, height / 2, QColor(0x87, 0xCE, 0xEB));
    painter.fillRect(0, height / 2, width, height - height / 2, QColor(0x1E, 0x5A, 0x8C));
    painter.setBrush(QColor(0xFF, 0xD5, 0x4F));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(width * 2 / 3, height / 3), height / 8, height / 8);
    painter.end();
    const QString path = m_sampleRoot + QLatin1Char('/') + name;
    image.save(path, "PNG");
    return path;
}

QString ViewFixture::writeSampleFile(const QString &name, const QString &text)
{
    if (m_sampleRoot.isEmpty()) {
        QTemporaryDir dir;
        dir.setAutoRemove(false);
        m_sampleRoot = dir.path();
    }
    const QString path = m_sampleRoot + QLatin1Char('/') + name;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text.toUtf8());
    return path;
}

template <typename T> void ViewFixture::keepResult(QCoro::Task<std::optional<T>> task)
{
    m_lastResult.clear();
    [](QPointer<ViewFixture> self, QCoro::Task<std::optional<T>> task) -> QCoro::Task<void> {
        const std::optional<T> result = co_await std::move(task);
        if (!self)
            co_return;
        if (!result)
            self->m_lastResult = QStringLiteral("none");
        else if constexpr (std::is_same_v<T, bool>)
            self->m_lastResult = *result ? QStringLiteral("true") : QStringLiteral("false");
        else
            self->m_lastResult = QLatin1Char('"') + *result + QLatin1Char('"');
        emit self->resultArrived();
    }(this, std::move(task));
}

void ViewFixture::askPassword(const QString &message, bool repeated, bool pin)
{
    keepResult(m_port->askPassword(message, repeated, pin));
}

void ViewFixture::openCancelSheet(const QString &title, const QString &sessionId)
{
    keepResult(m_port->openCancelTransferSheet(title, sessionId));
}

void ViewFixture::setReceiveSession(bool running)
{
    auto &server = m_container.read(core::serverStateProvider);
    if (!server.state())
        setServerRunning(true);
    core::ServerState state = *server.state();
    if (running) {
        core::ReceiveSessionState session;
        session.sessionId = QStringLiteral("fixture-session");
        session.status = core::SessionStatus::sending;
        session.sender.alias = QStringLiteral("Phone");
        state.session = session;
    } else {
        state.session.reset();
    }
    server.setState(state);
}

void ViewFixture::showSendSummary(const QString &alias, int uploaded, int failed, qint64 bytes,
                                  qint64 millis)
{
    keepResult(m_port->showSendSummary(core::SendSummary{alias, uploaded, failed, bytes, millis}));
}

void ViewFixture::openQuickOptions()
{
    ui::transfer::openQuickOptionsSheet(&m_views->navigator(),
                                        m_container.read(core::settingsProvider));
}

bool ViewFixture::setting(const QString &name)
{
    const core::SettingsState &state = m_container.read(core::settingsProvider).state();
    if (name == QLatin1String("overwriteExisting"))
        return state.overwriteExisting;
    if (name == QLatin1String("uploadInfo"))
        return state.uploadInfo;
    return false;
}

void ViewFixture::setUploadSettings(bool overwriteExisting, bool uploadInfo)
{
    auto &settings = m_container.read(core::settingsProvider);
    QCoro::waitFor(settings.setOverwriteExisting(overwriteExisting));
    QCoro::waitFor(settings.setUploadInfo(uploadInfo));
}

} // namespace zarvelo::tools
