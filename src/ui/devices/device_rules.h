#pragma once

#include "core/device.h"
#include "core/favorite_device.h"
#include "core/ordered_map.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace zarvelo::ui {

// The name a favourite goes by: the user's own name for it, else its alias.
QString favoriteDisplayName(const core::FavoriteDevice &favorite);

// The nearby devices that pairing can still add, in the registry's order: those that are
// not already a favourite (fingerprints in any case).
QList<core::Device> unpairedNearbyDevices(const core::OrderedMap<QString, core::Device> &nearby,
                                          const std::vector<core::FavoriteDevice> &favorites);

// The pairing page's small form: when the height under its bar is below 550.
bool pairingPageCompact(double availableHeight);

// Where a dragged row ends up: a drop slot after its old place counts the row itself.
int reorderTargetIndex(int oldIndex, int dropSlot);

// Whether a rename dialog's answer changes the device name at all.
bool renameChangesName(const std::optional<QString> &answer, const QString &currentName);

// The edit dialog's own state and its rules, apart from the dialog.
struct FavoriteEditState
{
    bool allowUpload = true;
    bool allowOverwrite = true;
    bool hideDevice = false;
    bool aliasEdited = false;
    QString shownName;
    bool editing = false;
    QString fieldText;

    static FavoriteEditState of(const core::FavoriteDevice &favorite);
    void startEditing();
    // "Done" or the field's Enter: a blank field falls back to the device's own alias.
    void endEditing(const QString &ownAlias);
    // "OK": a name still being typed counts as if "Done" had been pressed first.
    core::FavoriteDevice result(const core::FavoriteDevice &favorite) const;
};

} // namespace zarvelo::ui
