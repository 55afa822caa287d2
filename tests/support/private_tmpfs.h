#pragma once

#include "support/netns.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <sched.h>
#include <sys/mount.h>

namespace zarvelo::test {

// Mounts a small tmpfs on `folder` inside a mount namespace of this test process alone
// (each test runs in its own process), so a full disk can be made for real without
// touching any other mount. Gone with the process.
inline bool mountPrivateTmpfs(const QString &folder, const QByteArray &size, QString *error)
{
    static bool ownNamespace = false;
    if (!ownNamespace) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            *error = QStringLiteral("private mount namespace: ") +
                     QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        ownNamespace = true;
    }
    const QByteArray options = "size=" + size;
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) !=
        0) {
        *error = QStringLiteral("mount tmpfs: ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

// Writes the file at `path` until its file system refuses another byte.
inline void fillDisk(const QString &path)
{
    QFile filler(path);
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size()) {
    }
    while (filler.write("x", 1) == 1) {
    }
}

} // namespace zarvelo::test

// Skips the test when no private tmpfs can be made, or fails it under CI=true.
#define ZARVELO_REQUIRE_TMPFS(folder, size)                                                        \
    do {                                                                                           \
        QString tmpfsError;                                                                        \
        if (!zarvelo::test::mountPrivateTmpfs((folder), (size), &tmpfsError)) {                    \
            if (zarvelo::test::ciRequiresNamespaces())                                             \
                FAIL() << tmpfsError.toStdString();                                                \
            GTEST_SKIP() << tmpfsError.toStdString();                                              \
        }                                                                                          \
    } while (false)
