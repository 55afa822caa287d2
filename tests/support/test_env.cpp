/*
 * Builds a temporary home folder and points the process environment at it, then hands out paths
 * below it. `isolateHome` has to run first, since the other functions use the path it stores.
 */
#include "support/test_env.h"

#include <QDir>
#include <QUuid>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace zarvelo::test {
namespace {
QString g_home;
}

void isolateHome()
{
    // mkdtemp replaces the six X characters in place, so `tmpl` then holds the real path.
    std::string tmpl = (std::filesystem::temp_directory_path() / "zarvelo-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("cannot create a temporary HOME");
    g_home = QString::fromStdString(tmpl);
    const auto sub = [](const char *name) {
        const QString path = g_home + QLatin1Char('/') + QLatin1String(name);
        QDir().mkpath(path);
        return path.toStdString();
    };
    setenv("HOME", g_home.toStdString().c_str(), 1);
    setenv("XDG_CONFIG_HOME", sub(".config").c_str(), 1);
    setenv("XDG_DATA_HOME", sub(".local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", sub(".cache").c_str(), 1);
    setenv("XDG_STATE_HOME", sub(".local/state").c_str(), 1);
    const std::string runtime = sub("runtime");
    // A runtime folder is expected to be open to its owner only, whatever the umask gave it.
    chmod(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    unsetenv("XDG_CONFIG_DIRS");
    unsetenv("XDG_DATA_DIRS");
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_QUICK_BACKEND", "software", 1);
}

QString testHome()
{
    return g_home;
}

QString makeTempDir(const QString &prefix)
{
    // The UUID keeps folders with the same prefix apart.
    const QString path = g_home + QStringLiteral("/tmp/") + prefix + QLatin1Char('-')
                         + QUuid::createUuid().toString(QUuid::Id128);
    QDir().mkpath(path);
    return path;
}

} // namespace zarvelo::test
