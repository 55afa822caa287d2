/*
 * Decides what happens to the inbox password when the dialog is confirmed and carries it out
 * through the settings notifier. `submit` runs `submitPassword` and emits `done` only if that gave
 * true. `submitPassword` holds `m_busy` during the write and turns a failure into a toast and
 * false. `openPasswordDialog` creates a form for one opening and releases it once the dialog has
 * closed.
 */
#include "ui/settings/password_form.h"

#include "core/error_text.h"
#include "core/settings_notifier.h"
#include "ui/common/navigator.h"
#include "ui/settings/settings_rules.h"

namespace zarvelo::ui {

// Reads the state through `m_settings`, as the parameter has already been moved from; this needs
// `m_settings` declared before `m_passwordSet`.
PasswordForm::PasswordForm(std::shared_ptr<core::SettingsNotifier> settings, Navigator *navigator,
                           QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_navigator(navigator)
    , m_passwordSet(m_settings->state().passwordHash.has_value())
{}

bool PasswordForm::canSubmit(bool lockEnabled, const QString &text, bool keepStoredPassword) const
{
    return canSubmitPassword(lockEnabled, text, keepStoredPassword);
}

void PasswordForm::submit(bool lockEnabled, const QString &text, bool keepStoredPassword)
{
    // The values go in as parameters, not captures: the lambda object dies at the end of this
    // statement, while the coroutine may still be waiting.
    [](QPointer<PasswordForm> self, bool lock, QString text, bool keep) -> QCoro::Task<void> {
        const bool closed = co_await self->submitPassword(lock, text, keep);
        if (self && closed)
            emit self->done();
    }(this, lockEnabled, text, keepStoredPassword);
}

QCoro::Task<bool> PasswordForm::submitPassword(bool lockEnabled, QString text,
                                               bool keepStoredPassword)
{
    if (m_busy || !canSubmitPassword(lockEnabled, text, keepStoredPassword))
        co_return false;
    QPointer<PasswordForm> self(this);
    QPointer<Navigator> navigator = m_navigator;
    const auto settings = m_settings;
    m_busy = true;
    emit busyChanged();
    bool written = true;
    try {
        // With the lock on and no text, nothing is written, yet the result is true and the dialog
        // closes.
        switch (passwordWriteFor(lockEnabled, text)) {
        case PasswordWrite::keepStored:
            break;
        case PasswordWrite::store: {
            // Exactly as typed: blanks are part of a password.
            std::optional<QString> password = text;
            co_await settings->setPassword(std::move(password));
            break;
        }
        case PasswordWrite::remove: {
            std::optional<QString> none;
            co_await settings->setPassword(std::move(none));
            break;
        }
        }
    } catch (...) {
        written = false;
        if (navigator && navigator->mounted())
            navigator->showErrorToast(core::errorText(std::current_exception()));
    }
    if (self) {
        m_busy = false;
        emit busyChanged();
    }
    co_return written;
}

QCoro::Task<void> openPasswordDialog(Navigator &navigator,
                                     std::shared_ptr<core::SettingsNotifier> settings)
{
    // The navigator is the parent, so the form may be destroyed with it during the wait; the
    // guarded pointer then reads null.
    QPointer<PasswordForm> form = new PasswordForm(std::move(settings), &navigator, &navigator);
    const QVariantMap properties{{QStringLiteral("form"), QVariant::fromValue<QObject *>(form)}};
    co_await navigator.open(RouteKind::dialog,
                            Navigator::viewUrl(QStringLiteral("settings/PasswordDialog.qml")),
                            properties);
    if (form)
        form->deleteLater();
}

} // namespace zarvelo::ui
