/*
 * Connects the tray icon to the window. initTray() fills the tray, and its events come back
 * through the callbacks, which open the menu or start coroutines that show, hide or quit. Menu
 * keys are TrayEntry names, written in initTray() and parsed back in handleMenuItemClick(), so
 * both must use the same enum.
 */
#include "core/platform/tray_helper.h"

#include "core/enums.h"
#include "core/platform_checks.h"

namespace zarvelo::core {

TrayIconImage trayIconImage()
{
    if constexpr (currentPlatform() == Platform::windows)
        return {QStringLiteral("assets/img/app_icon.ico"), false};
    else
        return {QStringLiteral("assets/img/menubar-36.png"), true};
}

TrayHelper::TrayHelper(std::shared_ptr<TrayIcon> tray, std::shared_ptr<WindowController> window,
                       std::function<TrayTexts()> texts)
    : m_tray(std::move(tray))
    , m_window(std::move(window))
    , m_texts(std::move(texts))
{
    m_tray->setEventHandler(this);
}

TrayHelper::~TrayHelper()
{
    // The tray is shared and may outlive this object, so it must not keep the raw pointer.
    m_tray->setEventHandler(nullptr);
}

void TrayHelper::initTray()
{
    if constexpr (!isDesktop())
        return;
    try {
        m_tray->remove();
        const TrayIconImage image = trayIconImage();
        m_tray->setIcon(image.path, image.isTemplate);
        // Asked for on each call, so running initTray() again after a language change brings the
        // new labels.
        const TrayTexts texts = m_texts();
        m_tray->setMenu({
            {enumName(TrayEntry::open), QStringLiteral("normal"), texts.showApp, true},
            {enumName(TrayEntry::close), QStringLiteral("normal"), texts.quit, true},
        });
        m_tray->setToolTip(QStringLiteral("Zarvelo"));
    } catch (const std::exception &e) {
        m_log.warning(QStringLiteral("Failed to init tray"), QString::fromStdString(e.what()));
    }
}

QCoro::Task<void> TrayHelper::handleIconClick()
{
    // This copy keeps the controller alive across the wait, whatever happens to the helper's own
    // reference.
    const auto window = m_window;
    try {
        if (co_await window->isWindowInFront())
            window->hideAppWindow();
        else
            window->showAppWindow();
    } catch (const std::exception &e) {
        m_log.warning(QStringLiteral("Failed to toggle window"), QString::fromStdString(e.what()));
    }
}

QCoro::Task<void> TrayHelper::handleMenuItemClick(QString key)
{
    const auto window = m_window;
    const std::optional<TrayEntry> entry = enumFromName<TrayEntry>(key);
    // A key that names no TrayEntry is ignored.
    if (!entry)
        co_return;
    switch (*entry) {
    case TrayEntry::open:
        try {
            window->showAppWindow();
        } catch (const std::exception &e) {
            m_log.warning(QStringLiteral("Failed to show window"),
                          QString::fromStdString(e.what()));
        }
        break;
    case TrayEntry::close:
        co_await window->exitApp();
        break;
    }
}

void TrayHelper::onTrayIconClick()
{
    // The task is not awaited; it runs until its first real wait, then this callback returns and
    // the event loop carries it on.
    handleIconClick();
}

void TrayHelper::onTrayIconRightClick()
{
    try {
        m_tray->popUpMenu();
    } catch (const std::exception &e) {
        m_log.warning(QStringLiteral("Failed to open tray menu"), QString::fromStdString(e.what()));
    }
}

void TrayHelper::onTrayMenuItemClick(const QString &key)
{
    handleMenuItemClick(key);
}

} // namespace zarvelo::core
