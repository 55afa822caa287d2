/*
 * Puts the window's view models on one container with an in-memory store and lets a caller drive
 * them into chosen states. Settings, server state, history and file selection live in the
 * container, while the send page's nearby devices, favourites, sessions and progress come from
 * four notifiers this object owns and setSendDevices fills. Outside calls are counted, recorded or
 * answered with fixed values. Frames, password prompts, the cancel sheet and the send summary open
 * without blocking: their answer lands later in m_lastResult as text, followed by resultArrived.
 * Construction and destruction both depend on order, since the views, the port and the two helper
 * fixtures hold on to the container or the navigator.
 */
#include "i18n/catalogue_locale_port.h"
#include "i18n/current_texts.h"
#include "view_fixture.h"
#include "devices_fixture.h"

#include "core/core_providers.h"
#include "core/persistence_service.h"
#include "protocol/receive/receive_history_notifier.h"
#include "protocol/send/selected_files.h"
#include "core/settings_notifier.h"
#include "ui/common/navigator.h"
#include "ui/home/drop_target.h"
#include "ui/common/page_routes.h"
#include "pages_fixture.h"
#include "ui/transfer/quick_options_model.h"
#include "ui/send/add_selected_files.h"
#include "ui/send/pick_files.h"
#include "ui/send/send_page_view_model.h"
#include "ui/inbox/inbox_view_model.h"
#include "discovery/registry/favorite_devices_notifier.h"
#include "core/server_state.h"
#include "ui/settings/settings_view_model.h"
#include "ui/window_ui_port.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

namespace zarvelo::tools {

namespace {

// The parent directory must exist already, as QFile does not create it. If the file cannot be
// opened, nothing is written.
void writeFile(const QString &path)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("zarvelo");
}

} // namespace

// The locale, persistence and colour providers are supplied before WindowViews is built on the
// container. The device and page fixtures and the port come after it because they take its
// navigator.
ViewFixture::ViewFixture(QObject *parent)
    : QObject(parent)
    , m_store(std::make_shared<core::MemoryKeyValueStore>(core::StoreValue::object()))
{
    m_container.supply(core::localePortProvider, std::shared_ptr<core::LocalePort>(std::make_shared<i18n::CatalogueLocalePort>(i18n::localeSettingsInstance())));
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
    // This action is handed over before m_devices is created. It reads the member when called, not
    // when the lambda is made, so it must not run until the constructor has set m_devices. The
    // casts hold because DevicesFixture::devices() returns its DevicesViews as a plain QObject.
    actions.openNearbyDevices = [this] {
        static_cast<ui::DevicesViews *>(static_cast<DevicesFixture *>(m_devices)->devices())
            ->openNearbyDevicesDialog();
    };
    m_views = std::make_unique<ui::WindowViews>(m_container, std::move(actions), [] {});
    m_devices = new DevicesFixture(m_container, &m_views->navigator(), this);

    // The fixture keeps its own share of these four notifiers so that setSendDevices can change
    // what the send page watches. m_favorites is separate from favoriteDevicesProvider, so the
    // favourite that fillInbox adds does not arrive through it.
    m_nearby = std::make_shared<core::Notifier<core::NearbyDevicesState>>();
    m_favorites = std::make_shared<core::Notifier<std::vector<core::FavoriteDevice>>>();
    m_sessions = std::make_shared<core::Notifier<ui::SendSessionMap>>();
    m_progress = std::make_shared<core::Notifier<ui::TransferProgressMap>>();
    // One object serves both the container's users and the send page's pick action, so answers
    // queued by answerFilePicker go to either.
    m_dialogs = std::make_shared<core::AnsweredFileDialogs>();
    m_container.supply(core::fileDialogsProvider, std::shared_ptr<core::FileDialogs>(m_dialogs));
    // The lambdas below copy this shared pointer, so the selection notifier lives at least as long
    // as the page's actions.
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
    // Only the alias is written down. No session starts, so m_sessions and m_progress stay as the
    // last scene left them.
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
    // Passes on selection changes from both the page's own actions and selectFiles.
    m_selection = m_container.read(protocol::selectedFilesProvider)
                      .listen([this](const QList<core::CrossFile> &) { emit selectionChanged(); });
    setServerRunning(true);
    m_pagesFixture = new PagesFixture(m_container, &m_views->navigator(), this);
    m_port = std::make_unique<ui::WindowUiPort>(&m_views->navigator(),
                                                m_container.readShared(core::serverStateProvider),
                                                [] {});
    // The settings page restarts the fixture's "server" and touches nothing outside.
    ui::SettingsActions settingsActions = m_views->settings().actions();
    // Publishes a fresh state with the alias and port it was given, so a receive session in the
    // old state is dropped. The home page's restart action differs: it goes through
    // setServerRunning and comes back with the fixture's fixed alias and port.
    settingsActions.restartServer = [this](QString alias,
                                           qint64 port) -> QCoro::Task<std::optional<core::ServerState>> {
        core::ServerState state;
        state.alias = alias;
        state.port = port;
        m_container.read(core::serverStateProvider).setState(state);
        co_return state;
    };
    settingsActions.clearNearbyDevices = [] {};
    settingsActions.runNetworkChangedScan = []() -> QCoro::Task<void> { co_return; };
    settingsActions.restartMulticastDiscovery = []() -> QCoro::Task<bool> { co_return true; };
    settingsActions.setAutostart = [](bool) -> QCoro::Task<bool> { co_return true; };
    settingsActions.openExternalLink = [](QUrl) {};
    // Answers at once with no location, so no folder dialog opens.
    settingsActions.chooseSaveLocation = [](QString) -> QCoro::Task<std::optional<QString>> {
        co_return std::nullopt;
    };
    // The set began as a copy of the page's current actions, so an action not replaced above keeps
    // its earlier behaviour.
    m_views->settings().setActions(std::move(settingsActions));
}

// The helper fixtures are children of this object, but ~QObject would delete them only after the
// members, m_container among them, are gone. Deleting them here lets them go while the container
// they refer to still exists, and also takes them off the child list, so they are not deleted
// twice.
ViewFixture::~ViewFixture()
{
    // The navigator goes first: its open routes resolve while the device views still exist.
    delete m_pagesFixture;
    // The port holds a pointer to the navigator inside m_views, so it goes before the views.
    m_port.reset();
    m_views.reset();
    delete m_devices;
    // The check matters: a QDir made from an empty path means the working directory, and
    // removeRecursively would then delete that.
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

QObject *ViewFixture::devicesFixture()
{
    return m_devices;
}

QObject *ViewFixture::sendPage()
{
    return m_views->sendPage();
}

QObject *ViewFixture::dropTarget()
{
    return &m_views->dropTarget();
}

QObject *ViewFixture::inbox()
{
    return &m_views->inbox();
}

// Replaces the history with entries that start at 14:30 and go back ten minutes each, so index 0
// is the newest and index 3 is at 14:00. Senders take turns. With senders at 0 the entries carry
// no fingerprint, share the first name, and no favourite is added.
void ViewFixture::fillInbox(int senders, int entries)
{
    static const QStringList names = {"Anna's Pixel 8", "Office laptop", "iPad"};
    static const QStringList files = {"IMG_2041.jpg", "Quarterly report 2026.pdf", "notes.txt",
                                      "holiday-video.mp4", "song.mp3"};
    std::vector<core::HistoryEntry> history;
    const QDateTime start(QDate(2026, 12, 17), QTime(14, 30));
    for (int i = 0; i < entries; ++i) {
        core::HistoryEntry entry;
        // The index in hex, padded with zeros to 32 characters, so each entry has its own id;
        // entry 10 ends in "0a".
        entry.id = QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0'));
        entry.fileName = files[i % files.size()];
        entry.fileType = core::FileType::other;
        // Sizes grow with the square of the position: 1000, 4000, 9000 and so on.
        entry.fileSize = 1000 * (i + 1) * (i + 1);
        entry.timestamp = start.addSecs(-600 * i);
        // The sender number padded to 40 characters with the letter a, so sender 1 is 39 times "a"
        // and then "1". Names repeat after three but fingerprints do not: with four senders, entry
        // 3 has the same alias as entry 0 and a different fingerprint.
        if (senders > 0)
            entry.fingerprint = QStringLiteral("%1").arg(i % senders, 40, 10, QLatin1Char('a'));
        entry.alias = names[(senders > 0 ? i % senders : 0) % names.size()];
        entry.unread = i % 3 == 0;
        history.push_back(entry);
    }
    // The favourite has the fingerprint of sender 0, so that sender's entries can be matched to a
    // paired device.
    if (senders > 0) {
        core::FavoriteDevice favorite;
        favorite.id = QStringLiteral("f1");
        favorite.fingerprint = QStringLiteral("%1").arg(0, 40, 10, QLatin1Char('a'));
        favorite.alias = names[0];
        favorite.deviceType = core::DeviceType::android;
        favorite.pairId = QStringLiteral("p1");
        auto &favorites = m_container.read(discovery::favoriteDevicesProvider);
        // The device is taken by value so that the coroutine frame owns a copy if the add
        // suspends. Nobody waits for this task, so the history below may be set before the add has
        // finished.
        [](discovery::FavoriteDevicesNotifier &notifier,
           core::FavoriteDevice device) -> QCoro::Task<void> {
            discovery::AddFavoriteAction action{std::move(device)};
            auto adding = notifier.dispatch(std::move(action));
            co_await std::move(adding);
        }(favorites, favorite);
    }
    m_container.read(protocol::receiveHistoryProvider).setState(history);
}

// Adds a session with one finished, one running and two queued files to the current server state.
// The sender has the same fingerprint as fillInbox's sender 0, and so as the favourite added
// there.
void ViewFixture::startReceiveSession()
{
    core::ReceiveSessionState session;
    session.sessionId = QStringLiteral("s1");
    session.status = core::SessionStatus::sending;
    session.sender.alias = QStringLiteral("Anna's Pixel 8");
    session.sender.fingerprint = QStringLiteral("%1").arg(0, 40, 10, QLatin1Char('a'));
    session.sender.deviceType = core::DeviceType::android;
    const QList<std::pair<QString, core::FileStatus>> files = {
        {"IMG_3001.jpg", core::FileStatus::finished}, {"IMG_3002.jpg", core::FileStatus::sending},
        {"IMG_3003.jpg", core::FileStatus::queue}, {"IMG_3004.jpg", core::FileStatus::queue}};
    int id = 0;
    for (const auto &[name, status] : files) {
        core::ReceivingFile file;
        file.file.id = QString::number(++id);
        file.file.fileName = name;
        file.file.size = 4'000'000;
        file.status = status;
        file.desiredName = name;
        session.files.insert_or_assign(file.file.id, file);
    }
    auto &server = m_container.read(core::serverStateProvider);
    // Works on a copy of the state, which keeps the alias and port. If the server is stopped, the
    // session goes on a default state instead, without the alias and port that setServerRunning
    // would give.
    core::ServerState state = server.state().value_or(core::ServerState{});
    state.session = session;
    server.setState(state);
}

// Starts the change without waiting for it, unlike setUploadSettings, so the new value may not be
// stored yet when this returns.
void ViewFixture::setGridView(bool grid)
{
    [](core::SettingsNotifier &settings, bool value) -> QCoro::Task<void> {
        co_await settings.setGridView(value);
    }(m_container.read(core::settingsProvider), grid);
}

QObject *ViewFixture::settings()
{
    return &m_views->settings();
}

QObject *ViewFixture::pages()
{
    return &m_views->pages();
}

// The const_cast lets this const getter call read() on the container.
int ViewFixture::selectedCount() const
{
    return int(const_cast<core::StateContainer &>(m_container)
                   .read(protocol::selectedFilesProvider)
                   .state()
                   .size());
}

// Gives the value as its dumped text, and an empty string when the key is not in the store.
QString ViewFixture::storedValue(const QString &key) const
{
    const auto value = m_store->value(key);
    return value ? QString::fromStdString(value->dump()) : QString();
}

// Replaces the whole history, including what fillInbox put there. A count of 0 leaves it empty.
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

// A stopped server is an empty optional. Starting always builds a new state, so calling this with
// true on a running server also ends its receive session.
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

// Opens one of the shared dialogs by name; a name that is not listed gives the notice sheet. The
// last result is cleared first, so an old answer cannot be taken for the new one.
void ViewFixture::openFrame(const QString &name)
{
    m_lastResult.clear();
    QVariantMap properties;
    ui::RouteKind kind = ui::RouteKind::dialog;
    QString file;
    if (name == QLatin1String("confirm")) {
        file = QStringLiteral("components/ConfirmDialog.qml");
        // The texts the program shows, in the language of the run.
        const auto &texts = i18n::currentTexts()->confirmations();
        properties = {{"title", texts.resetSettings()}, {"message", texts.cannotBeUndone()}};
    } else if (name == QLatin1String("message")) {
        file = QStringLiteral("components/MessageDialog.qml");
        properties = {{"title", ui::overwriteQuestionTitle(QStringLiteral("holiday.jpg"))},
                      {"message", "holiday.jpg"}};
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
    // The route may resolve long after this call, so the coroutine holds a QPointer and stops if
    // the fixture is gone. The pointer and the task are parameters because the lambda object does
    // not outlive the statement.
    [](QPointer<ViewFixture> self, QCoro::Task<QVariant> task) -> QCoro::Task<void> {
        const QVariant result = co_await std::move(task);
        if (!self)
            co_return;
        // A route closed without a value gives "none", a bool gives "true" or "false", and other
        // values give their plain text. Text gets no quotes here, while keepResult adds them.
        self->m_lastResult = !result.isValid()                    ? QStringLiteral("none")
                             : result.typeId() == QMetaType::Bool ? QString(result.toBool() ? "true" : "false")
                                                                  : result.toString();
        emit self->resultArrived();
    }(this, m_views->navigator().open(kind, ui::Navigator::viewUrl(file), properties));
}

// Creates a folder with a visible file, a dot file and a subfolder holding one more file, and
// returns the path of "holiday", not of the temporary directory around it.
QString ViewFixture::makeDropTree()
{
    QTemporaryDir dir;
    // Without this the directory would vanish when the local object goes out of scope. The
    // destructor removes it through m_dropRoot instead.
    dir.setAutoRemove(false);
    m_dropRoot = dir.path();
    const QString root = m_dropRoot + QStringLiteral("/holiday");
    // Creates "holiday" as well as the subfolder, so it has to come before the files are written.
    QDir().mkpath(root + QStringLiteral("/day two"));
    writeFile(root + QStringLiteral("/beach.jpg"));
    writeFile(root + QStringLiteral("/.hidden.txt"));
    writeFile(root + QStringLiteral("/day two/notes.txt"));
    return root;
}

// Each call replaces all four sources, so nothing of the previous scene remains. "three" gives
// three devices and a running send, "scanning" gives no devices with the scan flag set, and any
// other name gives an empty page.
void ViewFixture::setSendDevices(const QString &scene)
{
    core::NearbyDevicesState nearby;
    nearby.scanningNow = scene == QLatin1String("scanning");
    std::vector<core::FavoriteDevice> favorites;
    ui::SendSessionMap sessions;
    ui::TransferProgressMap progress;
    if (scene == QLatin1String("three")) {
        // Nearby devices are keyed by address. A favourite repeats the fingerprint of its device,
        // which ties the two together.
        const auto add = [&](QString ip, QString alias, core::DeviceType type, QString model,
                             bool favorite) {
            core::Device device;
            device.ip = ip;
            device.port = 49284;
            device.fingerprint = QStringLiteral("fp-") + alias;
            device.alias = alias;
            device.deviceType = type;
            // An empty model text leaves deviceModel unset, as for the laptop below.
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
        // The fixed clock in the constructor is 60,000 ms later. Half the bytes are sent by then,
        // so at a steady rate another 60 seconds remain.
        session.startTime = 1700000000000;
        core::TransferProgress record;
        for (int i = 1; i <= 5; ++i) {
            core::SendingFile file;
            file.file.id = QString::number(i);
            file.file.fileName = QStringLiteral("holiday-%1.jpg").arg(i);
            file.file.size = 40 * 1024 * 1024;
            file.token = QStringLiteral("token-%1").arg(i);
            // Files 1 and 2 are finished, 3 is halfway and 4 and 5 wait. The fractions add up to
            // 2.5 of 5 equal files, which agrees with transferredBytes being half of totalBytes;
            // keep the two in step when changing either.
            file.status = i <= 2 ? core::FileStatus::finished
                        : i == 3 ? core::FileStatus::sending : core::FileStatus::queue;
            session.files.insert_or_assign(file.file.id, file);
            record.fractions.insert_or_assign(file.file.id, i <= 2 ? 1.0 : i == 3 ? 0.5 : 0.0);
        }
        record.totalBytes = 5 * 40 * 1024 * 1024;
        record.transferredBytes = record.totalBytes / 2;
        // Session and progress must share this key, as the id is what links the two maps.
        sessions.insert_or_assign(session.sessionId, session);
        progress.insert_or_assign(session.sessionId, record);
    }
    m_favorites->setState(std::move(favorites));
    m_sessions->setState(std::move(sessions));
    m_progress->setState(std::move(progress));
    m_nearby->setState(std::move(nearby));
    // Comes last, when all four notifiers hold the same scene.
    m_views->sendPage()->refreshNow();
}

// Replaces the selection with made-up entries; no file is created at these paths.
void ViewFixture::selectFiles(int count)
{
    static const char *const names[] = {"beach.jpg", "report.pdf", "song.mp3", "notes.txt",
                                        "clip.mp4", "archive.zip"};
    QList<core::CrossFile> files;
    for (int i = 0; i < count; ++i) {
        core::CrossFile file;
        const QString name = QString::fromLatin1(names[i % 6]);
        // The six names repeat, so later ones get their index in front to stay unique: entry 6 is
        // "6-beach.jpg".
        file.name = i < 6 ? name : QStringLiteral("%1-%2").arg(i).arg(name);
        // Even entries go under Pictures and odd ones under Documents.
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

// The sample directory is created on first use, shared with writeSampleFile and removed by the
// destructor. Writing the same name again replaces the file.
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
    // Taking the sea as the remainder covers an odd height: 101 rows split into 50 and 51.
    painter.fillRect(0, height / 2, width, height - height / 2, QColor(0x1E, 0x5A, 0x8C));
    painter.setBrush(QColor(0xFF, 0xD5, 0x4F));
    painter.setPen(Qt::NoPen);
    // For a 300 by 240 image the sun is centred at (200, 80) with a radius of 30, so it ends at
    // row 110, above the horizon at 120.
    painter.drawEllipse(QPoint(width * 2 / 3, height / 3), height / 8, height / 8);
    // Drawing has to be finished before the image is saved.
    painter.end();
    const QString path = m_sampleRoot + QLatin1Char('/') + name;
    // The format is fixed, so the data is PNG whatever extension the name has.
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

// Waits for an optional answer from the port and keeps it as text. The template is defined in this
// source file, so only the calls below can instantiate it implicitly.
template <typename T> void ViewFixture::keepResult(QCoro::Task<std::optional<T>> task)
{
    m_lastResult.clear();
    [](QPointer<ViewFixture> self, QCoro::Task<std::optional<T>> task) -> QCoro::Task<void> {
        const std::optional<T> result = co_await std::move(task);
        if (!self)
            co_return;
        // Text is put in quotes to tell it from the other outcomes: a typed none becomes "none"
        // with its quotes and an empty answer becomes two quotes, while a cancelled prompt gives
        // the bare word. The constexpr branch keeps the bool code from being compiled for strings.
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

// Starts the fixture's server if it is stopped, even when running is false, because the state is
// dereferenced below. On a running server the alias and port are kept and only the session
// changes.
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
    // The values fill SendSummary by position, so their order has to follow its fields.
    keepResult(m_port->showSendSummary(core::SendSummary{alias, uploaded, failed, bytes, millis}));
}

void ViewFixture::openQuickOptions()
{
    ui::transfer::openQuickOptionsSheet(&m_views->navigator(),
                                        m_container.read(core::settingsProvider));
}

// Knows two names; any other gives false, which looks the same as a setting that is off.
bool ViewFixture::setting(const QString &name)
{
    const core::SettingsState &state = m_container.read(core::settingsProvider).state();
    if (name == QLatin1String("overwriteExisting"))
        return state.overwriteExisting;
    if (name == QLatin1String("uploadInfo"))
        return state.uploadInfo;
    return false;
}

// waitFor blocks until each change is done, running an event loop if needed, so setting() reads
// the new values right after this returns.
void ViewFixture::setUploadSettings(bool overwriteExisting, bool uploadInfo)
{
    auto &settings = m_container.read(core::settingsProvider);
    QCoro::waitFor(settings.setOverwriteExisting(overwriteExisting));
    QCoro::waitFor(settings.setUploadInfo(uploadInfo));
}

} // namespace zarvelo::tools
