/*
 * Reads and writes the window's bounds in the settings, using the current displays to decide
 * whether a position may be stored. Each saver gathers its values into one apply() call, and its
 * task ends when that write does. Nothing is cached here: reads go to the persistence service and
 * display checks to the display source.
 */
#include "core/platform/window_bounds_store.h"

#include "core/settings_keys.h"

namespace zarvelo::core {

namespace keys = settings_keys;

WindowBoundsStore::WindowBoundsStore(std::shared_ptr<PersistenceService> persistence,
                                     std::shared_ptr<const DisplaySource> displays)
    : m_persistence(std::move(persistence))
    , m_displays(std::move(displays))
{}

WindowBounds WindowBoundsStore::getWindowBounds() const
{
    return m_persistence->getWindowBounds();
}

DisplayInfo WindowBoundsStore::getPrimaryDisplay() const
{
    return m_displays->primaryDisplay();
}

bool WindowBoundsStore::isOnAnyDisplay(const std::optional<QPointF> &position) const
{
    // The core:: prefix selects the free function, which this member's name would otherwise hide.
    // A missing position gives false without asking for the displays.
    return position && core::isOnAnyDisplay(position, m_displays->displays());
}

QCoro::Task<> WindowBoundsStore::saveMovedPosition(QPointF position)
{
    // Off screen, the position saved earlier stays in place and the task ends without an error.
    if (!isOnAnyDisplay(position))
        co_return;
    auto writing = m_persistence->apply({{keys::windowPosX, StoreValue(position.x())},
                                         {keys::windowPosY, StoreValue(position.y())}});
    co_await std::move(writing);
}

QCoro::Task<> WindowBoundsStore::saveResizedSize(QSizeF size)
{
    auto writing = m_persistence->apply({{keys::windowHeight, StoreValue(size.height())},
                                         {keys::windowWidth, StoreValue(size.width())}});
    co_await std::move(writing);
}

QCoro::Task<> WindowBoundsStore::saveBounds(QPointF position, QSizeF size)
{
    // The check guards all four values here, so with the window off screen this call writes no
    // size either.
    if (!isOnAnyDisplay(position))
        co_return;
    auto writing = m_persistence->apply({{keys::windowPosX, StoreValue(position.x())},
                                         {keys::windowPosY, StoreValue(position.y())},
                                         {keys::windowHeight, StoreValue(size.height())},
                                         {keys::windowWidth, StoreValue(size.width())}});
    co_await std::move(writing);
}

const Provider<WindowBoundsStore> windowBoundsStoreProvider{
    "windowBoundsStoreProvider", [](StateContainer &container) {
        // displaySourceProvider has no builder of its own, so a display source must have been
        // supplied before this provider is read.
        return std::make_shared<WindowBoundsStore>(container.readShared(persistenceProvider),
                                                   container.readShared(displaySourceProvider));
    }};

} // namespace zarvelo::core
