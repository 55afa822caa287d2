/*
 * Mirrors two upload settings for a sheet. A setter only hands a write to store(); the cached
 * values change in the settings listener, which then emits changed(). store() runs the write as a
 * detached coroutine and turns a failure into a toast. openQuickOptionsSheet() owns the model for
 * as long as the sheet is open.
 */
#include "ui/transfer/quick_options_model.h"

#include "core/error_text.h"
#include "core/settings_notifier.h"
#include "ui/common/navigator.h"

#include <memory>

namespace zarvelo::ui::transfer {

QuickOptionsModel::QuickOptionsModel(core::SettingsNotifier &settings, Navigator *navigator,
                                     QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_navigator(navigator)
    , m_overwriteExisting(settings.state().overwriteExisting)
    , m_uploadInfo(settings.state().uploadInfo)
{
    m_subscription = settings.listen([this](const core::SettingsState &state) {
        // Only the two switches matter here; other settings change without a rebuild.
        if (state.overwriteExisting == m_overwriteExisting && state.uploadInfo == m_uploadInfo)
            return;
        m_overwriteExisting = state.overwriteExisting;
        m_uploadInfo = state.uploadInfo;
        emit changed();
    });
}

bool QuickOptionsModel::overwriteExisting() const
{
    return m_overwriteExisting;
}

bool QuickOptionsModel::uploadInfo() const
{
    return m_uploadInfo;
}

void QuickOptionsModel::setOverwriteExisting(bool enabled)
{
    store(m_settings.setOverwriteExisting(enabled));
}

void QuickOptionsModel::setUploadInfo(bool enabled)
{
    store(m_settings.setUploadInfo(enabled));
}

void QuickOptionsModel::store(QCoro::Task<> write)
{
    // The task and the guarded pointer are parameters because those live in the coroutine frame;
    // captures would die with the temporary lambda at the end of this statement, while the write
    // may still be waiting.
    [](QCoro::Task<> write, QPointer<QuickOptionsModel> self) -> QCoro::Task<void> {
        try {
            co_await std::move(write);
        } catch (...) {
            const QString text = core::errorText(std::current_exception());
            // The model may be gone by the time the write fails; the failure then goes unshown.
            if (self && self->m_navigator) {
                self->m_navigator->showToast(errorToast(text));
                // The switch goes back to what is stored.
                emit self->changed();
            }
        }
    }(std::move(write), this);
}

QCoro::Task<void> openQuickOptionsSheet(Navigator *navigator, core::SettingsNotifier &settings)
{
    if (!navigator)
        co_return;
    // The coroutine frame owns the model, so the raw pointer in the properties stays valid until
    // open() completes.
    auto model = std::make_unique<QuickOptionsModel>(settings, navigator);
    QVariantMap properties;
    properties.insert(QStringLiteral("options"), QVariant::fromValue<QObject *>(model.get()));
    co_await navigator->open(RouteKind::sheet,
                             Navigator::viewUrl(QStringLiteral("transfer/QuickOptionsSheet.qml")),
                             properties);
}

} // namespace zarvelo::ui::transfer
