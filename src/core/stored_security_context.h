#pragma once

#include "core/record.h"

namespace zarvelo::core {

// This device's identity: PEM private key, PEM certificate and the certificate's
// fingerprint. Kept under three settings keys, never as JSON.
struct StoredSecurityContext
{
    static constexpr const char *typeName = "StoredSecurityContext";

    QString privateKey{};
    QString certificate{};
    QString certificateHash{};

    static auto fields()
    {
        return std::make_tuple(field("privateKey", &StoredSecurityContext::privateKey),
                               field("certificate", &StoredSecurityContext::certificate),
                               field("certificateHash", &StoredSecurityContext::certificateHash));
    }

    bool operator==(const StoredSecurityContext &) const = default;

    // The key is a secret: the text form, and with it every log line or test failure
    // that prints the record, shows that a key is present but never the key itself.
    QString toText() const;
};

} // namespace zarvelo::core
