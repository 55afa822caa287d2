#include "core/fingerprint_match.h"
#include "core/identifiers.h"
#include "i18n/current_texts.h"
#include "protocol/server/peer_routes.h"
#include "protocol/receive/receive_handlers.h"
#include "protocol/receive/received_names.h"
#include "protocol/receive/file_saver.h"
#include "protocol/receive/pre_upload_body.h"
#include "protocol/http/tls_identity.h"
#include "protocol/transfer/transfer_progress_notifier.h"

#include <QDir>
#include <QFileInfo>

namespace zarvelo::protocol {

using core::FavoriteDevice;

namespace {

std::optional<FavoriteDevice> favoriteWithId(const FavoriteEndpoints &lookup, const QString &id)
{
    for (const FavoriteDevice &favorite : lookup.favorites()) {
        if (favorite.id == id)
            return favorite;
    }
    return std::nullopt;
}

// The paired peer as a sender, reached at the address it calls from.
core::Device senderFromFavorite(const FavoriteDevice &favorite, const QString &ip)
{
    return core::Device{ip,
                        favorite.port,
                        favorite.fingerprint,
                        favorite.editedAlias.value_or(favorite.alias),
                        favorite.deviceModel,
                        favorite.deviceType};
}

// Whether the caller's certificate is that of a paired favourite, the only kind of caller a
// pre-upload can admit.
bool presentsPairedCertificate(const FavoriteEndpoints &lookup, const HttpRequest &request)
{
    if (!request.peerCertificate)
        return false;
    const QString fingerprint = sha1Fingerprint(*request.peerCertificate);
    for (const FavoriteDevice &favorite : lookup.favorites()) {
        if (favorite.pairId && favorite.fingerprint == fingerprint)
            return true;
    }
    return false;
}

} // namespace

QCoro::Task<HttpResponse> handlePreUpload(ReceiveController &controller, HttpRequest &request)
{
    const ReceiveContext &context = controller.context();
    const QString caller = request.remoteAddress;

    if (!context.isDiscoverable())
        co_return refusal::notAvailable().reply();
    if (!controller.preUploadLimiter().allowRequest(caller))
        co_return refusal::tooManyRequests().reply();
    controller.addNetworkLog(QStringLiteral("[TCP] Received /PRE-UPLOAD from ") + caller);
    // A caller that is no paired peer is refused whatever its body says; past a small size
    // it is refused at once, before the rest of its body costs the event loop its reading.
    const bool proven = presentsPairedCertificate(context.favorites, request);
    auto reading = readPreUploadRequest(
        request, proven ? kPreUploadBodyLimit : kUnprovenPreUploadBodyLimit);
    const PreUploadBody read = co_await std::move(reading);
    if (read.overReadLimit && !proven)
        co_return refusal::unpairedDevices().reply();
    if (read.tooLarge)
        co_return refusal::bodyTooLarge().reply();
    const auto &body = read.request;
    if (!body)
        co_return refusal::bodyMalformed().reply();

    const auto favorite = favoriteWithId(context.favorites, body->pairId);
    if (!favorite || !favorite->pairId)
        co_return refusal::unpairedDevices().reply();
    // Before the permission, password and overwrite checks: a caller that is not the paired
    // peer learns neither whether a password is right nor which files exist here.
    if (!request.peerCertificate ||
        !core::sameFingerprint(sha1Fingerprint(*request.peerCertificate), favorite->fingerprint))
        co_return refusal::noPermissionToUpload().reply();
    if (!favorite->allowUpload)
        co_return refusal::noPermissionToUpload().reply();
    if (body->files.empty())
        co_return refusal::noFilesSelected().reply();
    const core::SettingsState settings = context.settings();
    if (settings.passwordHash &&
        !(body->passwordHash && constantTimeEquals(*body->passwordHash, *settings.passwordHash)))
        co_return refusal::passwordRequired(settings.passwordNum).reply();

    const QString folder = context.receiveFolder();
    QStringList names;
    for (const auto &[fileId, file] : body->files)
        names << sanitizeRelativePath(file.fileName);
    // Only a sender that may overwrite is told what would be; a long list is looked up off
    // the loop, each folder opened once.
    if (!body->overwriteFiles && favorite->allowOverwrite) {
        auto finding = context.fileSaver.findFilesBelow(folder, names);
        const QStringList conflicts = co_await std::move(finding);
        if (!conflicts.isEmpty())
            co_return refusal::wouldOverwrite(conflicts).reply();
    }

    core::ReceiveSessionState session;
    session.sessionId = core::newRandomId();
    session.status = core::SessionStatus::sending;
    session.sender = senderFromFavorite(*favorite, caller);
    qsizetype index = 0;
    FileSizes sizes;
    for (const auto &[fileId, file] : body->files) {
        core::ReceivingFile receiving;
        receiving.file = file;
        receiving.status = core::FileStatus::queue;
        receiving.token = core::newRandomId();
        receiving.desiredName = names.at(index++);
        session.files.insert_or_assign(fileId, receiving);
        sizes.insert_or_assign(fileId, file.size);
    }
    session.destinationDirectory = folder;
    session.overwriteFiles = body->overwriteFiles.value_or(false) && favorite->allowOverwrite;

    auto claiming = controller.claimReceiveSession(session);
    const auto tokens = co_await std::move(claiming);
    if (!tokens)
        co_return refusal::blockedByAnotherSession().reply();
    controller.touchReceiveWatchdog(session.sessionId);
    context.progress.initTransferSizes(session.sessionId, sizes);
    controller.addNetworkLog(
        QStringLiteral("[TCP] Confirming upload from %1, %2 of ").arg(favorite->alias, caller) +
        names.join(QStringLiteral(", ")));
    const QString shownName = favorite->editedAlias.value_or(favorite->alias);
    controller.afterReply([&controller, shownName] {
        core::UiPort &ui = controller.context().ui;
        if (ui.navigatorMounted())
            ui.showInfoToast(i18n::currentTexts()->notices().uploadStarted(shownName));
    });
    co_return replyJson(200, core::PreUploadResponseDto{session.sessionId, *tokens}.toMap());
}

} // namespace zarvelo::protocol
