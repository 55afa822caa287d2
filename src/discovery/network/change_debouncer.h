#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace zarvelo::discovery {

// Folds a burst of notices into one call, made once no notice has come for `quiet`.
// Bringing up one interface alone sends a handful of link and address messages; each
// would otherwise start its own re-read of the interfaces.
class ChangeDebouncer final : public QObject
{
    Q_OBJECT
public:
    ChangeDebouncer(std::chrono::milliseconds quiet, std::function<void()> onSettled,
                    QObject *parent = nullptr);

    void notice();
    void cancel();
    bool isPending() const { return m_timer.isActive(); }

private:
    QTimer m_timer;
    std::function<void()> m_onSettled;
};

} // namespace zarvelo::discovery
