#include "protocol/http/tls_channel.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <QSocketNotifier>
#include <QSslKey>
#include <QSslSocket>
#include <QThread>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zarvelo::protocol {

namespace {

// Decrypted bytes the worker holds for the loop before it stops reading from the network.
constexpr qsizetype kInboundCap = 2 * 1024 * 1024;
// Decrypted bytes gathered before they are handed to the loop in one piece.
constexpr qsizetype kReadPiece = 256 * 1024;
// Encrypted bytes the TLS library reads from the socket at a time (several records).
constexpr long kTlsReadAhead = 256 * 1024;
constexpr char kTls12Ciphers[] = "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
                                 "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
                                 "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";
// Plaintext taken from the queue and handed to the TLS library at a time.
constexpr qsizetype kWritePiece = 1024 * 1024;
// Bytes one connection moves in a turn before the other connections of its thread get theirs.
// A busy transfer over a fast link never finds its socket full or empty, and without turns it
// would keep the thread to itself: a new connection placed there (a cancel call, an info
// request) would not even finish its handshake until the transfer ended. On a machine with
// fewer cores than transfers that is the usual case, not a rare one.
constexpr qint64 kTurnBytes = 2 * 1024 * 1024;

// The threads that carry the connections, one per core up to eight: each can encrypt at the
// speed of a fast link, and a connection stays on the thread it started on, so the busy ones
// of a session (beside an idle kept-alive one) should each find a thread of their own.
class ChannelThreads
{
public:
    static ChannelThreads &instance()
    {
        static ChannelThreads threads;
        return threads;
    }

    // The thread that carries the fewest connections now, and its count of connections,
    // which the caller holds for as long as its connection lives there.
    std::pair<QThread *, std::shared_ptr<std::atomic<int>>> pick()
    {
        std::lock_guard lock(m_mutex);
        startLocked();
        // Busy transfers must not share a thread while another idles; ties go round.
        std::size_t best = m_next++ % m_threads.size();
        for (std::size_t i = 0; i < m_threads.size(); ++i) {
            if (m_threads[i].load->load() < m_threads[best].load->load())
                best = i;
        }
        m_threads[best].load->fetch_add(1);
        return {m_threads[best].thread, m_threads[best].load};
    }

    void start()
    {
        std::lock_guard lock(m_mutex);
        startLocked();
    }

    // Ends the threads with the application; a later application starts new ones.
    void stop()
    {
        std::vector<Carrier> threads;
        {
            std::lock_guard lock(m_mutex);
            threads.swap(m_threads);
            m_postRoutineAdded = false;
        }
        for (const Carrier &carrier : threads) {
            carrier.thread->quit();
            carrier.thread->wait();
            delete carrier.thread;
        }
    }

    ~ChannelThreads() { stop(); }

private:
    // Loads and sets up the TLS libraries at once, so that the first connection's time-outs
    // count only its own handshake (certificates handed to the loop are read through Qt's own
    // TLS layer).
    void startLocked()
    {
        if (m_threads.empty()) {
            OPENSSL_init_ssl(0, nullptr);
            QSslSocket::supportsSsl();
            const int count = std::clamp(QThread::idealThreadCount(), 2, 8);
            for (int i = 0; i < count; ++i) {
                auto *thread = new QThread;
                thread->setObjectName(QStringLiteral("tls-%1").arg(i));
                thread->start();
                m_threads.push_back({thread, std::make_shared<std::atomic<int>>(0)});
            }
            if (!m_postRoutineAdded) {
                m_postRoutineAdded = true;
                qAddPostRoutine([] { instance().stop(); });
            }
        }
    }

    struct Carrier
    {
        QThread *thread;
        std::shared_ptr<std::atomic<int>> load;
    };

    std::mutex m_mutex;
    std::vector<Carrier> m_threads;
    std::size_t m_next = 0;
    bool m_postRoutineAdded = false;
};

// The oldest error the TLS library queued on this thread, as text; the queue is emptied.
QString tlsErrorText(const char *fallback)
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return QString::fromUtf8(fallback);
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return QString::fromUtf8(text);
}

QString systemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A connection's socket as the TLS library sees it: plain send and receive on the descriptor,
// never raising SIGPIPE when the peer has gone.
BIO_METHOD *socketBioMethod()
{
    static BIO_METHOD *const method = [] {
        BIO_METHOD *m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "zarvelo socket");
        BIO_meth_set_write(m, [](BIO *bio, const char *data, int size) -> int {
            BIO_clear_retry_flags(bio);
            const ssize_t sent = ::send(int(reinterpret_cast<intptr_t>(BIO_get_data(bio))), data,
                                        size_t(size), MSG_NOSIGNAL);
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                BIO_set_retry_write(bio);
            return int(sent);
        });
        BIO_meth_set_read(m, [](BIO *bio, char *data, int size) -> int {
            BIO_clear_retry_flags(bio);
            const ssize_t got =
                ::recv(int(reinterpret_cast<intptr_t>(BIO_get_data(bio))), data, size_t(size), 0);
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                BIO_set_retry_read(bio);
            return int(got);
        });
        BIO_meth_set_ctrl(m, [](BIO *, int command, long, void *) -> long {
            return command == BIO_CTRL_FLUSH ? 1 : 0;
        });
        BIO_meth_set_create(m, [](BIO *bio) -> int {
            BIO_set_init(bio, 1);
            return 1;
        });
        return m;
    }();
    return method;
}

// Accepts whatever certificate the peer shows: callers decide on it (by its pin) once the
// handshake is done.
int acceptAnyCertificate(int, X509_STORE_CTX *)
{
    return 1;
}

struct ContextFree
{
    void operator()(SSL_CTX *context) const { SSL_CTX_free(context); }
};

// One TLS context per role and identity, built once from the Qt configuration and shared by
// every connection that uses it.
class TlsContexts
{
public:
    static TlsContexts &instance()
    {
        static TlsContexts contexts;
        return contexts;
    }

    // Answers a new reference the caller frees, or null with `error` set.
    SSL_CTX *get(const QSslConfiguration &config, bool server, QString &error)
    {
        const QByteArray certificate = config.localCertificate().toDer();
        const QByteArray key = config.privateKey().toPem();
        QByteArray id;
        id += server ? 'S' : 'C';
        id += char('0' + int(config.peerVerifyMode()));
        id += char('0' + int(config.protocol()));
        id += '|';
        id += certificate;
        id += '|';
        id += key;

        std::lock_guard lock(m_mutex);
        auto found = m_contexts.find(id);
        if (found == m_contexts.end()) {
            SSL_CTX *context = make(config, server, certificate, key, error);
            if (!context)
                return nullptr;
            found = m_contexts.emplace(id, std::unique_ptr<SSL_CTX, ContextFree>(context)).first;
        }
        SSL_CTX_up_ref(found->second.get());
        return found->second.get();
    }

private:
    static SSL_CTX *make(const QSslConfiguration &config, bool server,
                         const QByteArray &certificateDer, const QByteArray &keyPem,
                         QString &error)
    {
        ERR_clear_error();
        std::unique_ptr<SSL_CTX, ContextFree> context(
            SSL_CTX_new(server ? TLS_server_method() : TLS_client_method()));
        if (!context) {
            error = tlsErrorText("Could not set up TLS");
            return nullptr;
        }
        SSL_CTX *ctx = context.get();
        const bool tls13Only = config.protocol() == QSsl::TlsV1_3OrLater ||
                               config.protocol() == QSsl::TlsV1_3;
        SSL_CTX_set_min_proto_version(ctx, tls13Only ? TLS1_3_VERSION : TLS1_2_VERSION);
        // Forward secrecy only: TLS 1.2 is limited to ephemeral ECDH with AEAD ciphers, so a
        // key that leaks later opens no recorded session, and no CBC or SHA-1 MAC suite is
        // offered. Every TLS 1.3 suite already has both properties.
        if (SSL_CTX_set_cipher_list(ctx, kTls12Ciphers) != 1) {
            error = tlsErrorText("Could not set up TLS");
            return nullptr;
        }
        // A peer that just closes the connection ends it as a close_notify would.
        SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF | SSL_OP_NO_RENEGOTIATION);
        SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        SSL_CTX_set_read_ahead(ctx, 1);
        SSL_CTX_set_default_read_buffer_len(ctx, kTlsReadAhead);
        if (server) {
            // Our callers never resume a session: tickets would only cost each handshake.
            SSL_CTX_set_num_tickets(ctx, 0);
            SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
        }

        if (!certificateDer.isEmpty()) {
            const auto *der = reinterpret_cast<const unsigned char *>(certificateDer.constData());
            X509 *certificate = d2i_X509(nullptr, &der, long(certificateDer.size()));
            BIO *keyBio = BIO_new_mem_buf(keyPem.constData(), int(keyPem.size()));
            EVP_PKEY *key = keyBio ? PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr)
                                   : nullptr;
            const bool ok = certificate && key && SSL_CTX_use_certificate(ctx, certificate) == 1 &&
                            SSL_CTX_use_PrivateKey(ctx, key) == 1 &&
                            SSL_CTX_check_private_key(ctx) == 1;
            X509_free(certificate);
            EVP_PKEY_free(key);
            BIO_free(keyBio);
            if (!ok) {
                error = tlsErrorText("The local certificate or key cannot be used");
                return nullptr;
            }
        }

        switch (config.peerVerifyMode()) {
        case QSslSocket::VerifyNone:
            SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
            break;
        case QSslSocket::QueryPeer:
            // Asks for the peer's certificate and takes whatever it shows (or none).
            SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, acceptAnyCertificate);
            break;
        default:
            // Peers pin certificates instead of trusting authorities, and no authority is
            // loaded: a connection asking for one is refused rather than let through.
            SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
            break;
        }
        return context.release();
    }

    std::mutex m_mutex;
    std::map<QByteArray, std::unique_ptr<SSL_CTX, ContextFree>> m_contexts;
};

} // namespace

std::optional<QHostAddress> peerAddressOf(qintptr descriptor)
{
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return std::nullopt;
    return QHostAddress(reinterpret_cast<const sockaddr *>(&address));
}

// What the loop side and the worker share; every field under `mutex`.
struct TlsChannel::Shared
{
    mutable std::mutex mutex;
    // The loop side, cleared when it goes: the worker then tells nobody.
    TlsChannel *loop = nullptr;
    bool deliverQueued = false;
    bool serviceQueued = false;

    State state = State::Handshaking;
    bool reachedTcp = false;
    QString error;
    QSslCertificate peerCertificate;
    QHostAddress peerAddress;

    // Decrypted pieces, not yet read by the loop; the first `inHead` bytes of the first piece
    // are already read. Pieces are handed over whole, never joined.
    std::deque<QByteArray> in;
    qsizetype inHead = 0;
    qsizetype inBytes = 0;
    bool readPaused = false;
    bool discarding = false;
    qint64 discarded = 0;

    // Plaintext queued by the loop, and what the socket still holds of earlier pieces.
    std::deque<QByteArray> out;
    qint64 outBytes = 0;
    qint64 socketPending = 0;

    bool closeWanted = false;
    bool abortWanted = false;

    qsizetype buffered() const { return inBytes; }

    void dropInput()
    {
        in.clear();
        inHead = 0;
        inBytes = 0;
    }

    // Asks the loop side to look again; at most one such request waits at a time.
    void tellLoop()
    {
        if (!loop || deliverQueued)
            return;
        deliverQueued = true;
        QMetaObject::invokeMethod(loop, &TlsChannel::deliver, Qt::QueuedConnection);
    }
};

class TlsChannel::Worker : public QObject
{
public:
    Worker(std::shared_ptr<Shared> shared, QSslConfiguration config)
        : m_shared(std::move(shared))
        , m_config(std::move(config))
    {}

    ~Worker() override
    {
        dropSocket();
        if (m_load)
            m_load->fetch_sub(1);
    }

    // Moves onto the least busy connection thread.
    void moveToCarrier()
    {
        auto [thread, load] = ChannelThreads::instance().pick();
        m_load = std::move(load);
        moveToThread(thread);
    }

    void accept(qintptr descriptor)
    {
        m_descriptor = int(descriptor);
        ::fcntl(m_descriptor, F_SETFL, ::fcntl(m_descriptor, F_GETFL) | O_NONBLOCK);
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->reachedTcp = true;
            m_shared->peerAddress = peerAddressOf(m_descriptor).value_or(QHostAddress());
        }
        startTls(true, QString());
    }

    void connectTo(const QString &host, quint16 port)
    {
        m_port = port;
        const QHostAddress address(host);
        if (!address.isNull()) {
            connectToAddress(address);
            return;
        }
        // A name (not an address) is also told to the server in the handshake.
        m_serverName = host;
        QHostInfo::lookupHost(host, this, [this](const QHostInfo &info) {
            if (m_phase != Phase::Idle)
                return;
            if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
                closed(QStringLiteral("Host not found"));
                return;
            }
            // A name may stand for several addresses: each is tried in turn until one answers.
            m_otherAddresses = info.addresses().mid(1);
            connectToAddress(info.addresses().constFirst());
        });
    }

    // What the loop asked for: a close or an abort, more plaintext to send, or room for more
    // decrypted bytes.
    void service()
    {
        bool abortNow = false;
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->serviceQueued = false;
            abortNow = m_shared->abortWanted;
        }
        if (abortNow) {
            closed(QString());
            return;
        }
        drive();
    }

    // The loop side is gone: drop the connection and go.
    void finish()
    {
        dropSocket();
        deleteLater();
    }

private:
    enum class Phase { Idle, Connecting, Handshaking, Open, Done };

    void connectToAddress(const QHostAddress &address)
    {
        sockaddr_storage storage{};
        socklen_t length = 0;
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            auto *v4 = reinterpret_cast<sockaddr_in *>(&storage);
            v4->sin_family = AF_INET;
            v4->sin_port = htons(m_port);
            v4->sin_addr.s_addr = htonl(address.toIPv4Address());
            length = sizeof(sockaddr_in);
        } else {
            auto *v6 = reinterpret_cast<sockaddr_in6 *>(&storage);
            v6->sin6_family = AF_INET6;
            v6->sin6_port = htons(m_port);
            const Q_IPV6ADDR bytes = address.toIPv6Address();
            std::memcpy(&v6->sin6_addr, &bytes, sizeof bytes);
            const QString scope = address.scopeId();
            if (!scope.isEmpty()) {
                bool numeric = false;
                const uint index = scope.toUInt(&numeric);
                v6->sin6_scope_id = numeric ? index : ::if_nametoindex(scope.toLocal8Bit().constData());
            }
            length = sizeof(sockaddr_in6);
        }
        m_descriptor = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (m_descriptor < 0) {
            connectFailed(errno);
            return;
        }
        if (::connect(m_descriptor, reinterpret_cast<sockaddr *>(&storage), length) != 0 &&
            errno != EINPROGRESS) {
            connectFailed(errno);
            return;
        }
        m_phase = Phase::Connecting;
        makeNotifiers();
        updateNotifiers();
    }

    // The next address of the name, or the failure when none is left.
    void connectFailed(int error)
    {
        if (m_otherAddresses.isEmpty()) {
            closed(systemErrorText(error));
            return;
        }
        dropSocket();
        m_phase = Phase::Idle;
        connectToAddress(m_otherAddresses.takeFirst());
    }

    // The connection's TCP part is up (a client's connect finished): sets it up for TLS.
    void connected()
    {
        int error = 0;
        socklen_t length = sizeof(error);
        if (::getsockopt(m_descriptor, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            error = errno;
        if (error != 0) {
            connectFailed(error);
            return;
        }
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->reachedTcp = true;
            m_shared->peerAddress = peerAddressOf(m_descriptor).value_or(QHostAddress());
        }
        startTls(false, m_serverName);
    }

    void startTls(bool server, const QString &serverName)
    {
        // A head and a body written apart must not wait on the peer's delayed ACK.
        const int one = 1;
        ::setsockopt(m_descriptor, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        QString error;
        SSL_CTX *context = TlsContexts::instance().get(m_config, server, error);
        if (!context) {
            closed(error);
            return;
        }
        m_ssl = SSL_new(context);
        SSL_CTX_free(context);
        BIO *bio = m_ssl ? BIO_new(socketBioMethod()) : nullptr;
        if (!bio) {
            closed(tlsErrorText("Could not set up TLS"));
            return;
        }
        BIO_set_data(bio, reinterpret_cast<void *>(intptr_t(m_descriptor)));
        SSL_set_bio(m_ssl, bio, bio);
        if (server) {
            SSL_set_accept_state(m_ssl);
        } else {
            SSL_set_connect_state(m_ssl);
            if (!serverName.isEmpty())
                SSL_set_tlsext_host_name(m_ssl, serverName.toUtf8().constData());
        }
        m_phase = Phase::Handshaking;
        makeNotifiers();
        drive();
    }

    void makeNotifiers()
    {
        if (m_readNotifier)
            return;
        m_readNotifier = new QSocketNotifier(m_descriptor, QSocketNotifier::Read, this);
        m_writeNotifier = new QSocketNotifier(m_descriptor, QSocketNotifier::Write, this);
        m_readNotifier->setEnabled(false);
        m_writeNotifier->setEnabled(false);
        connect(m_readNotifier, &QSocketNotifier::activated, this, [this] { drive(); });
        connect(m_writeNotifier, &QSocketNotifier::activated, this, [this] {
            if (m_phase == Phase::Connecting)
                connected();
            else
                drive();
        });
    }

    // Watches the socket for what the connection waits for next.
    void updateNotifiers()
    {
        if (!m_readNotifier)
            return;
        const bool open = m_phase == Phase::Open;
        m_readNotifier->setEnabled((m_phase == Phase::Handshaking && m_wantRead) ||
                                   (open && (!m_readPaused || m_wantRead)));
        m_writeNotifier->setEnabled(m_phase == Phase::Connecting || m_wantWrite);
    }

    // Does whatever can be done now: the handshake, then sending, receiving and closing.
    void drive()
    {
        m_wantRead = m_wantWrite = false;
        m_turnLeft = kTurnBytes;
        m_turnUsedUp = false;
        if (m_phase == Phase::Handshaking)
            handshake();
        if (m_phase == Phase::Open) {
            send();
            if (m_phase == Phase::Open)
                receive();
            if (m_phase == Phase::Open)
                closeIfAsked();
        }
        if (m_phase == Phase::Open && m_turnUsedUp && !m_nextTurnQueued) {
            // The rest waits behind whatever else the thread has to do, but no longer.
            m_nextTurnQueued = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_nextTurnQueued = false;
                    if (m_phase == Phase::Open)
                        drive();
                },
                Qt::QueuedConnection);
        }
        updateNotifiers();
    }

    // Counts bytes moved against the turn; false once the turn is over.
    bool spend(qint64 bytes)
    {
        m_turnLeft -= bytes;
        if (m_turnLeft > 0)
            return true;
        m_turnUsedUp = true;
        return false;
    }

    // Sorts out what the last call of the TLS library asked for; answers false when the
    // connection failed or ended.
    bool waitOrEnd(int result, const char *what)
    {
        switch (SSL_get_error(m_ssl, result)) {
        case SSL_ERROR_WANT_READ:
            m_wantRead = true;
            return true;
        case SSL_ERROR_WANT_WRITE:
            m_wantWrite = true;
            return true;
        case SSL_ERROR_ZERO_RETURN:
            ERR_clear_error();
            closed(QStringLiteral("The remote host closed the connection"));
            return false;
        case SSL_ERROR_SYSCALL: {
            const int error = errno;
            if (ERR_peek_error() == 0 && (result == 0 || error == 0)) {
                closed(QStringLiteral("The remote host closed the connection"));
                return false;
            }
            if (ERR_peek_error() == 0) {
                closed(systemErrorText(error));
                return false;
            }
            [[fallthrough]];
        }
        default:
            closed(tlsErrorText(what));
            return false;
        }
    }

    void handshake()
    {
        ERR_clear_error();
        const int result = SSL_do_handshake(m_ssl);
        if (result != 1) {
            waitOrEnd(result, "The TLS handshake failed");
            return;
        }
        QSslCertificate certificate;
        if (X509 *peer = SSL_get1_peer_certificate(m_ssl)) {
            const int size = i2d_X509(peer, nullptr);
            if (size > 0) {
                QByteArray der(size, Qt::Uninitialized);
                auto *to = reinterpret_cast<unsigned char *>(der.data());
                i2d_X509(peer, &to);
                certificate = QSslCertificate(der, QSsl::Der);
            }
            X509_free(peer);
        }
        m_phase = Phase::Open;
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->state == State::Handshaking)
            m_shared->state = State::Encrypted;
        m_shared->peerCertificate = certificate;
        m_shared->tellLoop();
    }

    // Hands queued plaintext to the TLS library until the socket takes no more.
    void send()
    {
        bool progressed = false;
        while (m_writeDone < m_writing.size() || takeNextPiece()) {
            ERR_clear_error();
            const int result =
                SSL_write(m_ssl, m_writing.constData() + m_writeDone,
                          int(std::min<qsizetype>(m_writing.size() - m_writeDone, kWritePiece)));
            if (result <= 0) {
                if (!waitOrEnd(result, "Sending failed"))
                    return;
                break;
            }
            m_writeDone += result;
            progressed = true;
            {
                std::lock_guard lock(m_shared->mutex);
                m_shared->socketPending = m_writing.size() - m_writeDone;
            }
            if (!spend(result))
                break;
        }
        if (progressed) {
            // The loop may be waiting for what it queued to go out.
            std::lock_guard lock(m_shared->mutex);
            m_shared->tellLoop();
        }
    }

    // Takes the next plaintext to send from the queue: a few small pieces together, or one
    // large one alone.
    bool takeNextPiece()
    {
        m_writing.resize(0);
        m_writeDone = 0;
        std::lock_guard lock(m_shared->mutex);
        m_shared->socketPending = 0;
        if (m_shared->abortWanted || m_shared->out.empty())
            return false;
        m_writing.swap(m_shared->out.front());
        m_shared->out.pop_front();
        while (!m_shared->out.empty() &&
               m_writing.size() + m_shared->out.front().size() <= kWritePiece / 16) {
            m_writing.append(m_shared->out.front());
            m_shared->out.pop_front();
        }
        m_shared->outBytes -= m_writing.size();
        m_shared->socketPending = m_writing.size();
        return true;
    }

    // Decrypts what arrived, while the loop has room for it.
    void receive()
    {
        m_readPaused = false;
        while (true) {
            {
                std::lock_guard lock(m_shared->mutex);
                if (m_shared->abortWanted)
                    return;
                if (!m_shared->discarding && m_shared->buffered() + m_piece.size() >= kInboundCap) {
                    m_readPaused = true;
                    m_shared->readPaused = true;
                    break;
                }
            }
            const qsizetype filled = m_piece.size();
            if (m_piece.capacity() < kReadPiece)
                m_piece.reserve(kReadPiece);
            m_piece.resize(kReadPiece);
            ERR_clear_error();
            const int result = SSL_read(m_ssl, m_piece.data() + filled, int(kReadPiece - filled));
            if (result <= 0) {
                m_piece.truncate(filled);
                handOver();
                waitOrEnd(result, "Receiving failed");
                return;
            }
            m_piece.truncate(filled + result);
            if (m_piece.size() == kReadPiece)
                handOver();
            if (!spend(result))
                break;
        }
        handOver();
    }

    // Moves the decrypted bytes gathered so far to the loop.
    void handOver()
    {
        if (m_piece.isEmpty())
            return;
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->abortWanted) {
            m_piece.resize(0);
            return;
        }
        if (m_shared->discarding) {
            m_shared->discarded += m_piece.size();
            m_piece.resize(0);
            return;
        }
        m_shared->inBytes += m_piece.size();
        if (m_piece.size() <= kReadPiece / 8) {
            // A short piece (a request head, a small body) goes over as a copy of its own
            // size; the room stays here for the next one.
            m_shared->in.emplace_back(m_piece.constData(), m_piece.size());
            m_piece.resize(0);
        } else {
            m_shared->in.push_back(std::exchange(m_piece, QByteArray()));
        }
        m_shared->readPaused = m_readPaused;
        m_shared->tellLoop();
    }

    // Ends the connection once everything queued is sent, when the loop asked for that.
    void closeIfAsked()
    {
        {
            std::lock_guard lock(m_shared->mutex);
            if (!m_shared->closeWanted || !m_shared->out.empty() ||
                m_writeDone != m_writing.size())
                return;
        }
        ERR_clear_error();
        const int result = SSL_shutdown(m_ssl);
        if (result < 0 && SSL_get_error(m_ssl, result) == SSL_ERROR_WANT_WRITE) {
            m_wantWrite = true;
            return;
        }
        ERR_clear_error();
        closed(QStringLiteral("Connection closed"));
    }

    // Often called from a notifier's own signal: they are switched off at once (before the
    // descriptor closes) and deleted once that signal is through.
    void dropSocket()
    {
        for (QSocketNotifier *notifier : {m_readNotifier, m_writeNotifier}) {
            if (notifier) {
                notifier->setEnabled(false);
                notifier->deleteLater();
            }
        }
        m_readNotifier = m_writeNotifier = nullptr;
        if (m_ssl) {
            SSL_free(m_ssl);
            m_ssl = nullptr;
        }
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
            m_descriptor = -1;
        }
    }

    void closed(const QString &error)
    {
        handOver();
        m_phase = Phase::Done;
        dropSocket();
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->state == State::Closed)
            return;
        m_shared->state = State::Closed;
        m_shared->socketPending = 0;
        if (m_shared->error.isEmpty())
            m_shared->error = error.isEmpty() ? QStringLiteral("Connection closed") : error;
        m_shared->tellLoop();
    }

    std::shared_ptr<Shared> m_shared;
    QSslConfiguration m_config;
    std::shared_ptr<std::atomic<int>> m_load;
    QString m_serverName;
    quint16 m_port = 0;
    QList<QHostAddress> m_otherAddresses;
    Phase m_phase = Phase::Idle;
    int m_descriptor = -1;
    SSL *m_ssl = nullptr;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    bool m_wantRead = false;
    bool m_wantWrite = false;
    bool m_readPaused = false;
    qint64 m_turnLeft = kTurnBytes;
    bool m_turnUsedUp = false;
    bool m_nextTurnQueued = false;
    // Plaintext being handed to the TLS library, and how much of it it took.
    QByteArray m_writing;
    qsizetype m_writeDone = 0;
    // Decrypted bytes not yet handed to the loop.
    QByteArray m_piece;
};

TlsChannel::TlsChannel(std::shared_ptr<Shared> shared)
    : m_shared(std::move(shared))
{
    m_shared->loop = this;
}

template <typename Start>
std::unique_ptr<TlsChannel> TlsChannel::started(const QSslConfiguration &config, Start start)
{
    auto shared = std::make_shared<Shared>();
    std::unique_ptr<TlsChannel> channel(new TlsChannel(shared));
    auto *worker = new Worker(shared, config);
    worker->moveToCarrier();
    channel->m_worker = worker;
    QMetaObject::invokeMethod(worker, [worker, start] { start(*worker); }, Qt::QueuedConnection);
    return channel;
}

void TlsChannel::startThreads()
{
    ChannelThreads::instance().start();
}

std::unique_ptr<TlsChannel> TlsChannel::accept(qintptr descriptor, const QSslConfiguration &config)
{
    return started(config, [descriptor](Worker &worker) { worker.accept(descriptor); });
}

std::unique_ptr<TlsChannel> TlsChannel::connectTo(const QString &host, quint16 port,
                                                  const QSslConfiguration &config)
{
    return started(config, [host, port](Worker &worker) { worker.connectTo(host, port); });
}

TlsChannel::~TlsChannel()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->loop = nullptr;
        m_shared->abortWanted = true;
        m_shared->out.clear();
        m_shared->outBytes = 0;
    }
    Worker *worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker] { worker->finish(); }, Qt::QueuedConnection);
}

void TlsChannel::deliver()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->deliverQueued = false;
    }
    emit activity();
}

void TlsChannel::serviceWorker()
{
    // Called with the mutex held.
    if (m_shared->serviceQueued)
        return;
    m_shared->serviceQueued = true;
    Worker *worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker] { worker->service(); }, Qt::QueuedConnection);
}

template <typename T>
T TlsChannel::locked(T Shared::*field) const
{
    std::lock_guard lock(m_shared->mutex);
    return (*m_shared).*field;
}

TlsChannel::State TlsChannel::state() const
{
    return locked(&Shared::state);
}

bool TlsChannel::reachedTcp() const
{
    return locked(&Shared::reachedTcp);
}

QString TlsChannel::errorString() const
{
    return locked(&Shared::error);
}

QSslCertificate TlsChannel::peerCertificate() const
{
    return locked(&Shared::peerCertificate);
}

QHostAddress TlsChannel::peerAddress() const
{
    return locked(&Shared::peerAddress);
}

qint64 TlsChannel::bytesAvailable() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->buffered();
}

qint64 TlsChannel::readInto(QByteArray &to, qint64 max)
{
    std::lock_guard lock(m_shared->mutex);
    Shared &shared = *m_shared;
    qsizetype count = 0;
    while (count < max && !shared.in.empty()) {
        QByteArray &front = shared.in.front();
        const qsizetype left = front.size() - shared.inHead;
        const qsizetype take = qsizetype(std::min<qint64>(left, max - count));
        const bool whole = to.isEmpty() && shared.inHead == 0 && take == front.size();
        if (whole)
            to.swap(front); // handed over instead of copied
        else
            to.append(front.constData() + shared.inHead, take);
        count += take;
        shared.inHead += take;
        if (take == left) {
            shared.in.pop_front();
            shared.inHead = 0;
        }
        // A piece taken whole is enough for one call: joining more to it would copy.
        if (whole)
            break;
    }
    shared.inBytes -= count;
    if (count == 0)
        return 0;
    if (shared.readPaused && shared.buffered() <= kInboundCap / 2) {
        shared.readPaused = false;
        serviceWorker();
    }
    return count;
}

void TlsChannel::discardInput()
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->discarding = true;
    m_shared->discarded += m_shared->buffered();
    m_shared->dropInput();
    if (m_shared->readPaused) {
        m_shared->readPaused = false;
        serviceWorker();
    }
}

qint64 TlsChannel::discardedBytes() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->discarded;
}

void TlsChannel::write(QByteArray data)
{
    if (data.isEmpty())
        return;
    std::lock_guard lock(m_shared->mutex);
    if (m_shared->state == State::Closed || m_shared->abortWanted || m_shared->closeWanted)
        return;
    m_shared->outBytes += data.size();
    m_shared->out.push_back(std::move(data));
    serviceWorker();
}

qint64 TlsChannel::bytesToWrite() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->outBytes + m_shared->socketPending;
}

void TlsChannel::disconnectFromHost()
{
    std::lock_guard lock(m_shared->mutex);
    if (m_shared->state == State::Closed || m_shared->closeWanted)
        return;
    m_shared->closeWanted = true;
    serviceWorker();
}

void TlsChannel::abort()
{
    std::lock_guard lock(m_shared->mutex);
    if (m_shared->abortWanted)
        return;
    m_shared->abortWanted = true;
    m_shared->out.clear();
    m_shared->outBytes = 0;
    // Nothing more is read: what waits is dropped, and the loop sees the end at once.
    m_shared->dropInput();
    if (m_shared->state != State::Closed) {
        m_shared->state = State::Closed;
        if (m_shared->error.isEmpty())
            m_shared->error = QStringLiteral("Connection aborted");
    }
    m_shared->socketPending = 0;
    serviceWorker();
}

} // namespace zarvelo::protocol
