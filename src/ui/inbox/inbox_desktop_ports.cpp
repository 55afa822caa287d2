/*
 * Builds the set of callbacks through which the inbox reaches the running program. Dialogs, sheets
 * and message bars go through the navigator, file choices and the receive session through the
 * container, and links and the clipboard through Qt. The navigator and home shell are held by
 * guarded pointers, so a callback that outlives them gives a neutral answer: no choice, no, or
 * nothing done. The container is captured by reference and must outlive the ports, while the
 * settings and server state are kept as shared objects.
 */
#include "ui/inbox/inbox_desktop_ports.h"

#include "core/settings_notifier.h"
#include "i18n/current_texts.h"
#include "protocol/protocol_providers.h"
#include "protocol/receive/receive_controller.h"
#include "ui/common/navigator.h"
#include "ui/home/home_view_model.h"
#include "ui/settings/password_form.h"
#include "ui/transfer/transfer_session_watch.h"
#include "core/core_providers.h"
#include "core/platform/file_dialogs.h"
#include "ui/window_ui_port.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

#include <qcoro/qcorosignal.h>

namespace zarvelo::ui {

namespace {

// The suggested name goes into the home folder unless it already names a place.
QString suggestedSavePath(const QString &suggested)
{
    return QDir::isAbsolutePath(suggested) ? suggested : QDir::home().filePath(suggested);
}

} // namespace

InboxViewPorts desktopInboxPorts(core::StateContainer &container, Navigator *navigator,
                                 HomeViewModel *home)
{
    QPointer<Navigator> nav(navigator);
    QPointer<HomeViewModel> shell(home);
    auto settings = container.readShared(core::settingsProvider);
    InboxViewPorts ports;
    // Through the window's file dialogs, which the end-to-end driver can answer.
    ports.files.chooseSaveFile = [&container](QString suggested) {
        return container.read(core::fileDialogsProvider).saveFile({}, suggestedSavePath(suggested));
    };
    ports.files.pickSaveFolder = [&container](QString confirmText) {
        return container.read(core::fileDialogsProvider).pickFolder(confirmText, QDir::homePath());
    };
    // The three answers stay apart: true overwrites, false keeps both files, and no value stops
    // the save. A dialog closed without a button returns something other than a bool and so counts
    // as stop, as does a navigator that is gone.
    ports.files.askOverwrite = [nav](QString names) -> QCoro::Task<std::optional<bool>> {
        if (!nav)
            co_return std::nullopt;
        QVariantMap properties;
        properties.insert(QStringLiteral("title"), overwriteQuestionTitle(names));
        properties.insert(QStringLiteral("message"), names);
        const QVariant answer = co_await nav->open(
            RouteKind::dialog, Navigator::viewUrl(QStringLiteral("components/MessageDialog.qml")),
            properties);
        if (answer.typeId() != QMetaType::Bool)
            co_return std::nullopt;
        co_return answer.toBool();
    };
    ports.files.confirm = [nav](QString title, QString message) -> QCoro::Task<bool> {
        if (!nav)
            co_return false;
        QVariantMap properties;
        properties.insert(QStringLiteral("title"), title);
        properties.insert(QStringLiteral("message"), message);
        const QVariant answer = co_await nav->open(
            RouteKind::dialog, Navigator::viewUrl(QStringLiteral("components/ConfirmDialog.qml")),
            properties);
        // Here there is no third answer: a dismissed dialog is a plain no. The type is tested
        // first because toBool() would also convert other values.
        co_return answer.typeId() == QMetaType::Bool && answer.toBool();
    };
    ports.files.openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    // QClipboard takes ownership of the data. Without a clipboard the data is deleted here, since
    // the caller has already given it away.
    ports.files.setClipboard = [](QMimeData *data) {
        if (auto *clipboard = QGuiApplication::clipboard())
            clipboard->setMimeData(data);
        else
            delete data;
    };
    ports.files.showToast = [nav](Toast toast) {
        if (nav)
            nav->showToast(std::move(toast));
    };
    ports.files.mounted = [nav] { return nav && nav->mounted(); };
    // The setting is read at each call, so a change made while a save is running still counts when
    // the save asks.
    ports.files.deleteSaved = [settings] { return settings->state().deleteSaved; };
    ports.closeToast = [nav] {
        if (nav)
            nav->closeToast();
    };
    auto server = container.readShared(core::serverStateProvider);
    ports.openCancelSheet = [nav, server](QString title) -> QCoro::Task<bool> {
        if (!nav)
            co_return false;
        // The sheet follows the incoming session and closes itself when it ends.
        auto watch = std::make_unique<transfer::TransferSessionWatch>(*server);
        QVariantMap properties;
        properties.insert(QStringLiteral("title"), title);
        // QML gets a bare pointer. The unique_ptr lives in the coroutine's frame, which keeps the
        // watch alive until the sheet has closed and present() has been asked.
        properties.insert(QStringLiteral("session"), QVariant::fromValue<QObject *>(watch.get()));
        const QVariant answer = co_await nav->open(
            RouteKind::sheet, Navigator::viewUrl(QStringLiteral("transfer/CancelTransferSheet.qml")),
            properties);
        // A yes counts only while the session is still there: if the transfer ended as the user
        // pressed the button, the answer is false and nothing is cancelled.
        co_return answer.typeId() == QMetaType::Bool && answer.toBool() && watch->present();
    };
    ports.cancelReceiveSession = [&container]() -> QCoro::Task<void> {
        co_await container.read(protocol::receiveControllerProvider).cancelReceiveSession();
    };
    ports.endReceiveSession = [&container]() -> QCoro::Task<void> {
        co_await container.read(protocol::receiveControllerProvider).closeReceiveSession();
    };
    ports.openPasswordDialog = [nav, settings](bool) {
        if (!nav)
            return;
        // The lambda captures nothing and takes its values as parameters, because a coroutine's
        // frame copies parameters but not captures, and this temporary lambda is gone once the
        // call returns. The task is not awaited, so the port returns while the dialog is still
        // open.
        [](QPointer<Navigator> navigator,
           std::shared_ptr<core::SettingsNotifier> store) -> QCoro::Task<void> {
            auto opening = openPasswordDialog(*navigator, std::move(store));
            co_await std::move(opening);
        }(nav, settings);
    };
    ports.setSelectionMode = [shell](bool selecting) {
        if (shell)
            shell->setInboxSelecting(selecting);
    };
    return ports;
}

} // namespace zarvelo::ui
