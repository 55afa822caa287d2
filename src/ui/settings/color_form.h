#pragma once

#include "core/argb_color.h"
#include "core/notifier.h"
#include "core/system_colors.h"

#include <QColor>
#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace zarvelo::core {
class SettingsNotifier;
}

namespace zarvelo::ui {

// One opening of the accent colour dialog. Picks are written at once so the whole window
// follows them, but a picker dragged across the wheel makes picks faster than the store
// writes: one write is in flight, only the latest pick waits behind it, and the stored
// colour always ends as the one shown. Cancel drops the waiting pick and restores the
// colour stored at opening.
class ColorForm final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QColor color READ color NOTIFY colorChanged)
    Q_PROPERTY(bool dynamicColor READ dynamicColor NOTIFY colorChanged)
    // "2E9AA5" for the colour shown.
    Q_PROPERTY(QString code READ code NOTIFY colorChanged)
    // The board: each swatch as {name, shades: [colour...], primary: index}.
    Q_PROPERTY(QVariantList swatches READ swatches CONSTANT)

public:
    ColorForm(std::shared_ptr<core::SettingsNotifier> settings,
              std::optional<core::SystemColors> systemColors, QObject *parent = nullptr);

    // The colour shown: the last pick, else the stored colour, the system's, the default.
    QColor color() const;
    // No colour stored (as far as the last choice goes).
    bool dynamicColor() const { return !m_shown.has_value(); }
    std::optional<core::ArgbColor> initialColor() const { return m_initial; }
    bool idle() const { return !m_writing && !m_pending; }

    QString code() const;
    QVariantList swatches() const;

    Q_INVOKABLE void pick(const QColor &color);
    // A typed or pasted code; false when it is not one.
    Q_INVOKABLE bool applyCode(const QString &text);
    Q_INVOKABLE void copyCode() const;
    Q_INVOKABLE bool pasteCode();
    Q_INVOKABLE void toggleDynamicColor();
    // Cancel: the dialog closes and the colour of the opening comes back.
    Q_INVOKABLE void revertAccentColor();
    // Deletes the form once the last pick is stored.
    void releaseWhenIdle();

Q_SIGNALS:
    void colorChanged();
    void idleReached();

private:
    void request(std::optional<core::ArgbColor> color);
    QCoro::Task<void> drain();

    std::shared_ptr<core::SettingsNotifier> m_settings;
    std::optional<core::SystemColors> m_systemColors;
    std::optional<core::ArgbColor> m_initial;
    std::optional<core::ArgbColor> m_shown;
    // The latest pick not yet handed to the store (an inner none removes the colour).
    std::optional<std::optional<core::ArgbColor>> m_pending;
    bool m_writing = false;
    bool m_releaseWhenIdle = false;
};

} // namespace zarvelo::ui
