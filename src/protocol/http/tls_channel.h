#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

#include <memory>
#include <optional>

namespace zarvelo::protocol {

// One TLS connection whose socket lives on a worker thread: the handshake, encryption,
// decryption and every system call happen there, so a busy transfer (or a flood of callers)
// leaves the event loop free for the window and for other peers. The loop sees decrypted bytes
// as they arrive and hands over plaintext to send; `activity` tells it something changed
// (data, written bytes, handshake done, closed). Use it from the thread that made it.
//
// Both directions are bounded: the worker stops reading from the network while a few MiB of
// decrypted bytes wait for the loop, and moves queued plaintext into the socket only while
// little is left unsent there, so memory stays flat however fast either side is.
class TlsChannel : public QObject
{
    Q_OBJECT
public:
    enum class State { Handshaking, Encrypted, Closed };

    // Server side: takes an accepted descriptor (closing it on failure) and starts the
    // handshake with `config`.
    static std::unique_ptr<TlsChannel> accept(qintptr descriptor, const QSslConfiguration &config);
    // Client side: connects to `host` and starts the handshake with `config`.
    static std::unique_ptr<TlsChannel> connectTo(const QString &host, quint16 port,
                                                 const QSslConfiguration &config);

    // Loads the TLS libraries and starts the connections' threads now, where the first
    // connection would do it, so that a short time-out of that connection counts only its own
    // work.
    static void startThreads();

    // Drops the connection at once.
    ~TlsChannel() override;

    State state() const;
    bool isEncrypted() const { return state() == State::Encrypted; }
    bool isClosed() const { return state() == State::Closed; }
    // The TCP connection was made (a client's failure after this is a TLS one).
    bool reachedTcp() const;
    QString errorString() const;
    // Known once the handshake is done.
    QSslCertificate peerCertificate() const;
    QHostAddress peerAddress() const;

    // Decrypted bytes waiting to be read; they stay readable after the connection closed.
    qint64 bytesAvailable() const;
    // Appends up to `max` decrypted bytes to `to`; answers how many.
    qint64 readInto(QByteArray &to, qint64 max);

    // From now on the worker drops what arrives instead of handing it over, and tells the loop
    // only when the connection closes (a refusal's unread body is drained this way without
    // waking the loop for every piece). Answers what it dropped so far.
    void discardInput();
    qint64 discardedBytes() const;

    // Queues plaintext to send.
    void write(QByteArray data);
    // Plaintext not yet handed to the network: queued here, or still in the socket.
    qint64 bytesToWrite() const;

    // Closes the connection once everything queued is sent.
    void disconnectFromHost();
    // Drops the connection at once; nothing more is read or sent.
    void abort();

signals:
    void activity();

private:
    struct Shared;
    class Worker;

    explicit TlsChannel(std::shared_ptr<Shared> shared);
    // A new channel whose worker, on its thread, begins with `start(worker)`.
    template <typename Start>
    static std::unique_ptr<TlsChannel> started(const QSslConfiguration &config, Start start);
    // One field of the shared state, read under its lock.
    template <typename T>
    T locked(T Shared::*field) const;
    void deliver();
    void serviceWorker();

    std::shared_ptr<Shared> m_shared;
    Worker *m_worker = nullptr;
};

// The address at the other end of a connected socket, when it has one.
std::optional<QHostAddress> peerAddressOf(qintptr descriptor);

} // namespace zarvelo::protocol
