#include "harness_ports.h"

#include "core/peer_dtos.h"

#include <QFile>
#include <QSaveFile>

#include <cstdio>

namespace zarvelo::peer {

void printEvent(const QString &line)
{
    // Peer text may hold line breaks; one event stays one line.
    QString flat = line;
    flat.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    const QByteArray bytes = flat.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void ScriptedUi::showInfoToast(QString message, std::optional<core::ToastAction>)
{
    printEvent(QStringLiteral("info: ") + message);
}

void ScriptedUi::showErrorToast(QString message)
{
    printEvent(QStringLiteral("error: ") + message);
}

QCoro::Task<> ScriptedUi::openPairingRequestPage(core::FavoriteDevice prepared)
{
    printEvent(QStringLiteral("pairing-page: ") + prepared.alias);
    if (onPairingPage)
        onPairingPage(prepared);
    co_return;
}

QCoro::Task<std::optional<bool>> ScriptedUi::showNoticeSheet(QString title, QString, QString)
{
    printEvent(QStringLiteral("notice-sheet: ") + title);
    co_return true;
}

QCoro::Task<std::optional<QString>> ScriptedUi::askPassword(QString title, bool repeated, bool pin)
{
    printEvent(QStringLiteral("password-prompt: ") + title +
               (pin ? QStringLiteral(" (PIN)") : QString()));
    // One answer only: a wrong scripted password must not loop for ever.
    if (repeated || !m_script.answerPassword)
        co_return std::nullopt;
    co_return m_script.answerPassword;
}

QCoro::Task<std::optional<bool>> ScriptedUi::askMessage(std::optional<QString> message)
{
    printEvent(QStringLiteral("overwrite-question: ") + message.value_or(QString()));
    if (m_script.overwrite == QLatin1String("yes"))
        co_return true;
    if (m_script.overwrite == QLatin1String("no"))
        co_return false;
    co_return std::nullopt;
}

QCoro::Task<std::optional<bool>> ScriptedUi::openCancelTransferSheet(QString title, QString)
{
    printEvent(QStringLiteral("cancel-sheet: ") + title);
    co_return false;
}

QCoro::Task<std::optional<bool>> ScriptedUi::showSendSummary(core::SendSummary summary)
{
    printEvent(QStringLiteral("send-summary: ") + summary.targetAlias +
               QStringLiteral(" finished=") + QString::number(summary.finishedCount) +
               QStringLiteral(" failed=") + QString::number(summary.failedCount) +
               QStringLiteral(" bytes=") + QString::number(summary.totalBytes) +
               QStringLiteral(" ms=") + QString::number(summary.durationMillis));
    co_return false;
}

HarnessDirectory::HarnessDirectory(protocol::PeerClient &client, QString storePath)
    : m_client(client)
    , m_storePath(std::move(storePath))
{
    QFile file(m_storePath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty())
            continue;
        try {
            m_favorites.push_back(core::favoriteFromJson(line));
        } catch (const std::exception &) {
        }
    }
}

std::optional<core::FavoriteDevice>
HarnessDirectory::favoriteByFingerprint(const QString &fingerprint) const
{
    for (const auto &favorite : m_favorites)
        if (favorite.fingerprint.compare(fingerprint, Qt::CaseInsensitive) == 0)
            return favorite;
    return std::nullopt;
}

std::optional<core::FavoriteDevice> HarnessDirectory::favoriteAt(const QString &ip, int port) const
{
    for (const auto &favorite : m_favorites)
        if (favorite.ip == ip && favorite.port == port)
            return favorite;
    return std::nullopt;
}

QCoro::Task<void> HarnessDirectory::addFavorite(core::FavoriteDevice favorite)
{
    printEvent(QStringLiteral("favorite-added: ") + favorite.alias);
    bool replaced = false;
    for (auto &existing : m_favorites) {
        if (existing.fingerprint == favorite.fingerprint) {
            existing = favorite;
            replaced = true;
        }
    }
    if (!replaced)
        m_favorites.push_back(favorite);
    save();
    co_return;
}

void HarnessDirectory::save() const
{
    QSaveFile file(m_storePath);
    if (!file.open(QIODevice::WriteOnly))
        return;
    for (const auto &favorite : m_favorites)
        file.write(core::favoriteToJson(favorite).toUtf8() + '\n');
    file.commit();
}

QCoro::Task<bool> HarnessDirectory::recheckPeer(core::Device device)
{
    const auto answered =
        co_await m_client.requestDeviceInfo(false, device.ip, device.port, device.fingerprint);
    if (answered)
        registerDevice(*answered);
    else
        removeDevice(device.ip, device.fingerprint);
    co_return answered.has_value();
}

QCoro::Task<std::optional<core::Device>> HarnessDirectory::requestDeviceInfo(QString ip, int port)
{
    co_return co_await m_client.requestDeviceInfo(true, ip, port);
}

void HarnessDirectory::registerDevice(const core::Device &device)
{
    m_nearby.insert(device.ip, device);
}

bool HarnessDirectory::removeDevice(const QString &ip,
                                    const std::optional<QString> &expectedFingerprint)
{
    auto it = m_nearby.find(ip);
    if (it == m_nearby.end())
        return false;
    if (expectedFingerprint &&
        it->fingerprint.compare(*expectedFingerprint, Qt::CaseInsensitive) != 0)
        return false;
    m_nearby.erase(it);
    return true;
}

QCoro::Task<> HarnessDirectory::updateFavoriteEndpoint(QString fingerprint, QString alias,
                                                       QString ip, int port)
{
    for (auto &favorite : m_favorites) {
        if (favorite.fingerprint == fingerprint) {
            favorite.alias = alias;
            favorite.ip = ip;
            favorite.port = port;
            save();
        }
    }
    co_return;
}

void PrintedProgress::setFileStatus(const QString &, const QString &fileId, core::FileStatus status)
{
    printEvent(QStringLiteral("file-status: ") + fileId + QLatin1Char(' ') +
               core::enumName(status));
}

} // namespace zarvelo::peer
