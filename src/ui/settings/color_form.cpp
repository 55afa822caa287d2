/*
 * Holds the accent colour while it is being edited and saves the choices through a single write
 * loop. Picked, typed, toggled and reverted colours all go through request, which updates the
 * shown colour, replaces the waiting one and starts drain unless a write is running. drain stores
 * waiting values until none is left, then reports idle and carries out a deferred deletion.
 */
#include "ui/settings/color_form.h"

#include "core/error_text.h"
#include "core/logger.h"
#include "core/settings_notifier.h"
#include "core/settings_state.h"
#include "ui/settings/color_swatches.h"
#include "ui/settings/settings_rules.h"

#include <QClipboard>
#include <QGuiApplication>

namespace zarvelo::ui {

// m_initial reads through m_settings and m_shown copies m_initial, so the members must stay
// declared in this order.
ColorForm::ColorForm(std::shared_ptr<core::SettingsNotifier> settings,
                     std::optional<core::SystemColors> systemColors, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_systemColors(std::move(systemColors))
    , m_initial(m_settings->state().primaryColor)
    , m_shown(m_initial)
{}

QColor ColorForm::color() const
{
    return QColor::fromRgba(accentSwatchColor(m_shown, m_systemColors).value);
}

QString ColorForm::code() const
{
    return colorCode(core::ArgbColor{color().rgba()});
}

QVariantList ColorForm::swatches() const
{
    QVariantList list;
    for (const ColorSwatch &swatch : colorSwatches()) {
        QVariantList shades;
        for (const core::ArgbColor shade : swatch.shades)
            shades << QColor::fromRgba(shade.value);
        list << QVariantMap{{QStringLiteral("name"), swatch.name},
                            {QStringLiteral("shades"), shades},
                            {QStringLiteral("primary"), swatch.primaryShade}};
    }
    return list;
}

bool ColorForm::applyCode(const QString &text)
{
    const auto parsed = parseColorCode(text);
    if (!parsed)
        return false;
    request(*parsed);
    return true;
}

void ColorForm::copyCode() const
{
    if (auto *clipboard = QGuiApplication::clipboard())
        clipboard->setText(code());
}

bool ColorForm::pasteCode()
{
    const auto *clipboard = QGuiApplication::clipboard();
    return clipboard && applyCode(clipboard->text());
}

void ColorForm::pick(const QColor &color)
{
    // The picker has no opacity.
    request(core::ArgbColor{color.rgba() | 0xFF000000u});
}

void ColorForm::toggleDynamicColor()
{
    request(m_shown ? std::nullopt : std::optional(core::kDefaultPrimaryColor));
}

void ColorForm::revertAccentColor()
{
    // A write already in flight still finishes; the opening colour is written after it and so
    // wins.
    request(m_initial);
}

void ColorForm::request(std::optional<core::ArgbColor> color)
{
    // Repeating the shown colour emits nothing but is still queued, so choosing it again retries a
    // save that failed.
    const bool changed = color != m_shown;
    m_shown = color;
    m_pending = color;
    if (changed)
        emit colorChanged();
    if (!m_writing)
        drain();
}

QCoro::Task<void> ColorForm::drain()
{
    // The form may be deleted during a write: the local pointer keeps the notifier alive, and
    // members are touched only after self is checked.
    QPointer<ColorForm> self(this);
    const auto settings = m_settings;
    m_writing = true;
    while (self && m_pending) {
        const std::optional<core::ArgbColor> next = *m_pending;
        // Cleared before the await, so a pick made during the write survives for the next round.
        // Picks A, B and C, with B and C arriving while A is written, store A and then C.
        m_pending.reset();
        try {
            co_await settings->setPrimaryColor(next);
        } catch (...) {
            core::Logger(QStringLiteral("Settings"))
                .warning(QStringLiteral("Saving the accent colour failed"),
                         core::errorText(std::current_exception()));
        }
    }
    if (!self)
        co_return;
    // Reset before the signal, so that listeners of idleReached find idle() true.
    m_writing = false;
    emit idleReached();
    if (m_releaseWhenIdle)
        deleteLater();
}

void ColorForm::releaseWhenIdle()
{
    m_releaseWhenIdle = true;
    // With a write running the form stays alive, and drain deletes it at its end.
    if (idle())
        deleteLater();
}

} // namespace zarvelo::ui
