// zarvelo-dnssd-probe: publishes or browses DNS-SD services through the machine's
// avahi-daemon (the one behind $DBUS_SYSTEM_BUS_ADDRESS) and prints every event as one
// JSON object per line. Tests run it inside host namespaces made by
// tools/netns-avahi.sh ("netns-avahi.sh exec STATE HOST zarvelo-dnssd-probe ...").
//
//   zarvelo-dnssd-probe register NAME PORT [KEY=VALUE...] [--type TYPE] [--for SECONDS]
//       Publishes until killed (or for SECONDS); on a name conflict it publishes
//       again under the name Avahi proposes.
//   zarvelo-dnssd-probe browse [--type TYPE] [--for SECONDS]
//       Browses and resolves every service found.
//
// Events: {"event":"running"|"stopped"}, {"event":"registered"|"conflict"|"failed",...},
// {"event":"found"|"resolved"|"resolve-failed"|"lost","name":...,"port":...,
//  "addresses":[...],"txt":{...}}.
#include "discovery/dnssd/avahi_dns_sd.h"
#include "discovery/dnssd/mdns_record.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace zarvelo::discovery;

namespace {

// Compact JSON has no line breaks of its own and escapes those inside strings, so an object always
// takes exactly one output line, whatever a service name or TXT value contains.
void emitLine(const QJsonObject &object)
{
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    // When stdout is a pipe it is block buffered, so without the flush a waiting reader would see
    // an event only once the buffer filled or the program ended.
    std::fflush(stdout);
}

// Gives register and browse events the same shape; callers add fields such as "error" or
// "alternative" to the returned object.
QJsonObject describe(const QString &event, const DnsSdService &service)
{
    QJsonObject txt;
    // The first entry of a repeated key wins, as DNS-SD demands: "a=1" followed by "a=2" prints
    // {"a":"1"}. Inserting without the check would keep the last one.
    for (const auto &[key, value] : service.txt) {
        if (!txt.contains(key))
            txt.insert(key, value);
    }
    return QJsonObject{{"event", event},
                       {"name", service.name},
                       {"type", service.type},
                       {"port", service.port},
                       {"addresses", QJsonArray::fromStringList(service.hostAddresses)},
                       {"txt", txt}};
}

// Returns the exit code 2, so that a caller can tell wrong arguments from a DNS-SD failure, which
// ends with 1.
int usage()
{
    std::fputs("usage: zarvelo-dnssd-probe register NAME PORT [KEY=VALUE...] [--type TYPE] "
               "[--for SECONDS]\n"
               "       zarvelo-dnssd-probe browse [--type TYPE] [--for SECONDS]\n",
               stderr);
    return 2;
}

// Keeps one service published for as long as the object lives, replacing the registration after a
// name conflict. Its callbacks capture this, so the object must stay at one address, and the DnsSd
// it refers to must outlive it.
class Registrar
{
public:
    Registrar(DnsSd &dnsSd, DnsSdService service)
        : m_dnsSd(dnsSd)
    {
        publish(std::move(service));
    }

private:
    void publish(DnsSdService service)
    {
        // Drops the old registration before asking for the new one. Assignment alone would destroy
        // it only after registerService had returned, so both would exist for a moment.
        m_registration.reset();
        m_registration = m_dnsSd.registerService(service, [this](const DnsSdEvent &event) {
            // Reads m_registration, which is set only once registerService has returned, so events
            // have to arrive later than that. The copy stays usable independently of the
            // registration.
            const DnsSdService current = m_registration->service();
            switch (event.type) {
            case DnsSdEventType::Registered:
                emitLine(describe("registered", current));
                break;
            case DnsSdEventType::NameConflict: {
                QJsonObject line = describe("conflict", current);
                line.insert("alternative", event.alternativeName);
                emitLine(line);
                DnsSdService renamed = current;
                // A DNS label holds at most 63 bytes, so the proposed name goes through
                // cutToDnsLabel before it is published.
                renamed.name = cutToDnsLabel(event.alternativeName);
                // Publishing right here would destroy the registration whose callback is still
                // running. The timer first lets the callback return and also spaces out the
                // attempts; renamed is captured by value because this scope is gone by then.
                QTimer::singleShot(nameConflictRetryDelay(), [this, renamed] { publish(renamed); });
                break;
            }
            case DnsSdEventType::Failed: {
                QJsonObject line = describe("failed", current);
                line.insert("error", event.error);
                emitLine(line);
                QCoreApplication::exit(1);
                break;
            }
            default:
                break;
            }
        });
    }

    DnsSd &m_dnsSd;
    std::unique_ptr<DnsSdRegistration> m_registration;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString type = mdnsServiceType();
    int seconds = -1;
    // Takes the options out wherever they stand, leaving only positional arguments. After a
    // removal i stays put, because the next argument has moved into its place: "register Desk 8080
    // --for 5" shrinks from five entries to three. An option without a value is not removed, so
    // "browse --for" ends in the usage text.
    for (qsizetype i = 0; i < args.size();) {
        if ((args[i] == "--type" || args[i] == "--for") && i + 1 < args.size()) {
            if (args[i] == "--type")
                type = args[i + 1];
            else
                seconds = args[i + 1].toInt();
            args.remove(i, 2);
        } else {
            ++i;
        }
    }
    if (args.isEmpty())
        return usage();

    // Declared before registrar and browse, so it is destroyed after both of them.
    AvahiDnsSd dnsSd;
    QObject::connect(&dnsSd, &AvahiDnsSd::runningChanged, [](bool running) {
        emitLine(QJsonObject{{"event", running ? "running" : "stopped"}});
    });
    // The default of -1 means no time limit; 0 stops as soon as the event loop runs.
    if (seconds >= 0)
        QTimer::singleShot(seconds * 1000, &app, [] { QCoreApplication::exit(0); });

    std::unique_ptr<Registrar> registrar;
    std::unique_ptr<DnsSdBrowse> browse;
    try {
        if (args[0] == "register" && args.size() >= 3) {
            DnsSdService service;
            service.name = args[1];
            service.type = type;
            bool ok = false;
            service.port = args[2].toInt(&ok);
            if (!ok)
                return usage();
            for (const QString &pair : args.mid(3)) {
                // Splits at the first "=" only: "path=/a=b" becomes the key "path" with the value
                // "/a=b", while "flag" becomes a key with a null value.
                const qsizetype eq = pair.indexOf('=');
                service.txt.append(eq < 0 ? qMakePair(pair, QString())
                                          : qMakePair(pair.left(eq), pair.mid(eq + 1)));
            }
            registrar = std::make_unique<Registrar>(dnsSd, service);
        } else if (args[0] == "browse" && args.size() == 1) {
            // The callback takes browse by reference because the pointer is filled in only when
            // this call returns. The variable lives in main, so it is still there while the event
            // loop runs.
            browse = dnsSd.browse(type, [&browse](const DnsSdEvent &event) {
                switch (event.type) {
                case DnsSdEventType::Found:
                    emitLine(describe("found", event.service));
                    // The outer try covers only the setup and is left before app.exec() starts, so
                    // an error thrown while handling a later event has to be caught here. One
                    // service that can't be resolved doesn't end the browsing.
                    try {
                        browse->resolve(event.service);
                    } catch (const DnsSdError &e) {
                        QJsonObject line = describe("resolve-failed", event.service);
                        line.insert("error", QString::fromUtf8(e.what()));
                        emitLine(line);
                    }
                    break;
                case DnsSdEventType::Resolved:
                    emitLine(describe("resolved", event.service));
                    break;
                case DnsSdEventType::ResolveFailed: {
                    QJsonObject line = describe("resolve-failed", event.service);
                    line.insert("error", event.error);
                    emitLine(line);
                    break;
                }
                case DnsSdEventType::Lost:
                    emitLine(describe("lost", event.service));
                    break;
                case DnsSdEventType::Failed:
                    emitLine(QJsonObject{{"event", "failed"}, {"error", event.error}});
                    QCoreApplication::exit(1);
                    break;
                default:
                    break;
                }
            });
        } else {
            return usage();
        }
    } catch (const DnsSdError &e) {
        // A setup error is printed in the form used for a failed browse and ends the program with
        // the same code, without entering the event loop.
        emitLine(QJsonObject{{"event", "failed"}, {"error", QString::fromUtf8(e.what())}});
        return 1;
    }
    return app.exec();
}
