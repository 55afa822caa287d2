// Start-up of the real program offscreen: the time from the process's start to the first
// frame of the home shell, and its resident memory once idle. Run inside the sandbox:
//   bash scripts/sandbox.sh build/release/bench/window_start_bench [PROGRAM] [RUNS]
// (the program of this build by default; a release build gives the figures that count).

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <vector>

namespace {

qint64 residentKib(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

QJsonObject ask(QLocalSocket &socket, const QByteArray &command)
{
    socket.write(command + '\n');
    socket.flush();
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(5000))
            return {};
    return QJsonDocument::fromJson(socket.readLine()).object();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString program = args.size() > 1 && !args[1].isEmpty() ? args[1] : QStringLiteral(ZARVELO_PROGRAM);
    const int runs = args.size() > 2 ? args[2].toInt() : 3;
    QTextStream out(stdout);
    std::vector<qint64> frames;
    std::vector<qint64> memory;
    for (int run = 0; run < runs; ++run) {
        QTemporaryDir home;
        const QString socketPath = home.filePath(QStringLiteral("driver"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath("config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath("data"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("ZARVELO_TEST_DRIVER"), socketPath);
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(program, {});
        if (!process.waitForStarted(10000)) {
            out << "the program did not start\n";
            return 1;
        }
        QLocalSocket socket;
        QElapsedTimer waited;
        waited.start();
        qint64 frame = -1;
        while (waited.elapsed() < 60000) {
            if (socket.state() != QLocalSocket::ConnectedState) {
                socket.connectToServer(socketPath);
                socket.waitForConnected(100);
            }
            if (socket.state() == QLocalSocket::ConnectedState) {
                frame = ask(socket, R"({"cmd":"frameMillis"})").value("value").toInteger(-1);
                if (frame >= 0)
                    break;
            }
            QThread::msleep(20);
        }
        // Idle: the start-up's scans and the server are through.
        QThread::sleep(5);
        const qint64 rss = residentKib(process.processId());
        process.terminate();
        if (!process.waitForFinished(20000))
            process.kill();
        if (frame < 0) {
            out << "no first frame within 60 s\n";
            return 1;
        }
        frames.push_back(frame);
        memory.push_back(rss);
        out << "run " << run + 1 << ": first frame " << frame << " ms, idle RSS " << rss / 1024.0
            << " MiB\n";
    }
    std::sort(frames.begin(), frames.end());
    std::sort(memory.begin(), memory.end());
    out << "median: first frame of the home shell " << frames[frames.size() / 2]
        << " ms after process start; resident memory once idle "
        << QString::number(memory[memory.size() / 2] / 1024.0, 'f', 1) << " MiB\n";
    return 0;
}
