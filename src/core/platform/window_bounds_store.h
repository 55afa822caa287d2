#pragma once

#include "core/persistence_service.h"
#include "core/platform/display_source.h"
#include "core/state_container.h"

#include <memory>

namespace zarvelo::core {

// The window's saved size and position. A position is only saved while it lies on a
// screen, so the window never comes back somewhere the user cannot reach it; a size is
// always saved. A writer's task fails with StoreWriteError when the settings cannot be
// written.
class WindowBoundsStore
{
public:
    WindowBoundsStore(std::shared_ptr<PersistenceService> persistence,
                      std::shared_ptr<const DisplaySource> displays);

    WindowBounds getWindowBounds() const;
    DisplayInfo getPrimaryDisplay() const;
    bool isOnAnyDisplay(const std::optional<QPointF> &position) const;

    QCoro::Task<> saveMovedPosition(QPointF position);
    QCoro::Task<> saveResizedSize(QSizeF size);
    QCoro::Task<> saveBounds(QPointF position, QSizeF size);

private:
    std::shared_ptr<PersistenceService> m_persistence;
    std::shared_ptr<const DisplaySource> m_displays;
};

// Supplied by the window layer, which alone can ask the window system.
inline const Provider<DisplaySource> displaySourceProvider{"displaySourceProvider", {}};

extern const Provider<WindowBoundsStore> windowBoundsStoreProvider;

} // namespace zarvelo::core
