#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace zarvelo::discovery {

// TXT attributes in the order they are published. A key without "=" has an empty value.
using DnsSdTxt = QList<QPair<QString, QString>>;

// The value of a TXT key. Keys compare without regard to case and the first entry of a
// key wins, as DNS-SD lookups do.
std::optional<QString> txtValue(const DnsSdTxt &txt, QStringView key);

// How long to wait before publishing again under the name proposed after a conflict.
// Random, because two hosts that claimed one name at the same moment are proposed the
// same next name too: publishing it at once, in step, they would collide for ever.
std::chrono::milliseconds nameConflictRetryDelay();

// One DNS-SD service instance, as registered or as seen on the network.
struct DnsSdService
{
    QString name;
    QString type;
    QString domain;
    int port = 0;
    QStringList hostAddresses;
    DnsSdTxt txt;
    // Where the platform saw the service; handed back when it is resolved. -1 means any.
    int interfaceIndex = -1;
    int protocol = -1;

    bool operator==(const DnsSdService &) const = default;
};

enum class DnsSdEventType {
    // Browse events.
    Found,
    Resolved,
    ResolveFailed,
    Lost,
    // Registration events.
    Registered,
    NameConflict,
    // Either: the platform gave up on the browse or registration.
    Failed,
};

struct DnsSdEvent
{
    DnsSdEventType type = DnsSdEventType::Found;
    DnsSdService service;
    // Failed, ResolveFailed: the platform's reason.
    QString error;
    // NameConflict: the name the platform proposes instead.
    QString alternativeName;
};

using DnsSdEventHandler = std::function<void(const DnsSdEvent &)>;

// A refusal of the platform to register, browse or resolve.
class DnsSdError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A published service; destroying it withdraws the service. No events arrive after that.
class DnsSdRegistration
{
public:
    virtual ~DnsSdRegistration() = default;
    virtual DnsSdService service() const = 0;
};

// A running browse; destroying it ends the browse and its resolves. No events arrive
// after that.
class DnsSdBrowse
{
public:
    virtual ~DnsSdBrowse() = default;
    // Asks for the port, addresses and TXT attributes of a found service; the answer
    // arrives as a Resolved or ResolveFailed event of this browse.
    virtual void resolve(const DnsSdService &service) = 0;
};

// Advertising and browsing of DNS-SD services. Events always arrive on the event loop,
// never from inside the call that caused them.
class DnsSd
{
public:
    virtual ~DnsSd() = default;

    // Publishes the service (name, type, port, TXT). Throws DnsSdError when the platform
    // refuses it at once; later troubles arrive as events.
    virtual std::unique_ptr<DnsSdRegistration> registerService(const DnsSdService &service,
                                                               DnsSdEventHandler handler) = 0;

    // Browses one service type. Throws DnsSdError when the platform refuses it at once.
    virtual std::unique_ptr<DnsSdBrowse> browse(const QString &type, DnsSdEventHandler handler) = 0;
};

} // namespace zarvelo::discovery
