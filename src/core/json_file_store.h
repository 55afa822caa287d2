#pragma once

#include "core/key_value_store.h"

#include <memory>

namespace zarvelo::core {

class StoreOpenError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The settings store as one JSON object in a file. Every change rewrites the whole file
// through a temporary file that is renamed over the old one, so a crash or a full disk
// leaves either the old or the new file, never a torn one. The file holds the private key
// and the password hash: it is readable by its owner only (0600) in a folder that only
// its owner can enter (0700).
class JsonFileStore final : public KeyValueStore
{
public:
    // Opens the store at `path`, making its folder when missing. A file that cannot be
    // read or is not a JSON object is kept under a new name beside it (never deleted)
    // and the store starts empty. Throws StoreOpenError when the folder cannot be made
    // or a broken file cannot be moved out of the way.
    static std::unique_ptr<JsonFileStore> open(const QString &path);

    const QString &path() const { return m_path; }

    std::optional<StoreValue> value(const QString &key) const override;
    void apply(const std::vector<StoreChange> &changes) override;

private:
    JsonFileStore(QString path, StoreValue values);

    QString m_path;
    StoreValue m_values;
};

} // namespace zarvelo::core
