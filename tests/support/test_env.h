#pragma once

#include <QString>

namespace zarvelo::test {

// Every test process runs with its own HOME and XDG_* folders, made fresh before
// anything reads them, so no test can see or change the real settings, data or
// autostart entries of whoever runs the suite.
void isolateHome();

// The temporary HOME made by isolateHome().
QString testHome();

// A fresh empty folder below the test HOME.
QString makeTempDir(const QString &prefix = QStringLiteral("dir"));

} // namespace zarvelo::test
