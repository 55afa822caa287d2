#pragma once

#include <QObject>

namespace zarvelo::core {

// Cancels the peer requests of one send session. Requests check it before they
// start and abort when `cancelled` fires; cancelling twice does nothing more.
class CancelToken final : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *handleName = "CancelToken";

    bool isCancelled() const { return m_cancelled; }

    void cancel()
    {
        if (m_cancelled)
            return;
        m_cancelled = true;
        emit cancelled();
    }

signals:
    void cancelled();

private:
    bool m_cancelled = false;
};

} // namespace zarvelo::core
