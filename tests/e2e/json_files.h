#pragma once

// Settings files of the program and the test peer, read and written as JSON by the tests.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <nlohmann/json.hpp>

namespace zarvelo::test {

// The file's JSON, an empty object when it cannot be read.
inline nlohmann::json readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nlohmann::json::object();
    return nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
}

// Writes the JSON, making the folder first; false when nothing could be written.
[[nodiscard]] inline bool writeJson(const QString &path, const nlohmann::json &value)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(QByteArray::fromStdString(value.dump())) > 0;
}

} // namespace zarvelo::test
