#pragma once

#include "core/state_container.h"

#include <QSet>
#include <QString>

#include <functional>
#include <vector>

namespace zarvelo::discovery {

// Who takes part in a running send or receive session right now. The heartbeat and the
// pruning leave these peers alone: a peer busy with a transfer may answer slowly, and
// dropping it would cut the transfer from its target. Each session kind adds one source.
class BusyPeerSources
{
public:
    using Source = std::function<QSet<QString>()>;

    void add(Source source) { m_sources.push_back(std::move(source)); }

    QSet<QString> fingerprints() const
    {
        QSet<QString> all;
        for (const Source &source : m_sources)
            all.unite(source());
        return all;
    }

private:
    std::vector<Source> m_sources;
};

// Comes with the receive session's sender (from the server state) as its first source;
// the send sessions add theirs.
extern const core::Provider<BusyPeerSources> busyPeerSourcesProvider;

} // namespace zarvelo::discovery
