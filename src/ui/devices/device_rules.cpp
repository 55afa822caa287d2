/*
 * Holds the decisions of the device pages as plain functions and one small value type, with no
 * dialog or store involved. An edit state is filled from a favourite, changed while the dialog is
 * open, and turned back into a favourite by result, which leaves the original untouched.
 */
#include "ui/devices/device_rules.h"

#include "core/fingerprint_match.h"

#include <algorithm>

namespace zarvelo::ui {

QString favoriteDisplayName(const core::FavoriteDevice &favorite)
{
    // An edited alias that is set but empty still wins; only an absent one falls back.
    return favorite.editedAlias.value_or(favorite.alias);
}

QList<core::Device> unpairedNearbyDevices(const core::OrderedMap<QString, core::Device> &nearby,
                                          const std::vector<core::FavoriteDevice> &favorites)
{
    QList<core::Device> result;
    for (const auto &[ip, device] : nearby) {
        const bool paired = std::any_of(favorites.begin(), favorites.end(),
                                        [&](const core::FavoriteDevice &favorite) {
                                            return core::sameFingerprint(favorite.fingerprint,
                                                                         device.fingerprint);
                                        });
        if (!paired)
            result.push_back(device);
    }
    return result;
}

bool pairingPageCompact(double availableHeight)
{
    // Takes 56 off for the bar first: a height of 605 leaves 549 and is compact, 606 leaves 550
    // and is not.
    return availableHeight - 56 < 550;
}

int reorderTargetIndex(int oldIndex, int dropSlot)
{
    // Taking the row out shifts later slots down by one. Row 0 dropped on slot 3 of three rows
    // ends at index 2, and on slot 1 it stays at 0; row 2 dropped on slot 0 needs no correction.
    return dropSlot > oldIndex ? dropSlot - 1 : dropSlot;
}

bool renameChangesName(const std::optional<QString> &answer, const QString &currentName)
{
    return answer && !answer->isEmpty() && *answer != currentName;
}

FavoriteEditState FavoriteEditState::of(const core::FavoriteDevice &favorite)
{
    FavoriteEditState state;
    state.allowUpload = favorite.allowUpload;
    state.allowOverwrite = favorite.allowOverwrite;
    state.hideDevice = favorite.hideDevice;
    state.aliasEdited = favorite.editedAlias.has_value();
    state.shownName = favoriteDisplayName(favorite);
    state.fieldText = state.shownName;
    return state;
}

void FavoriteEditState::startEditing()
{
    editing = true;
}

void FavoriteEditState::endEditing(const QString &ownAlias)
{
    // Trimming serves only the blank test; a name that passes keeps its outer spaces.
    aliasEdited = !fieldText.trimmed().isEmpty();
    if (aliasEdited) {
        shownName = fieldText;
    } else {
        shownName = ownAlias;
        fieldText = ownAlias;
    }
    editing = false;
}

core::FavoriteDevice FavoriteEditState::result(const core::FavoriteDevice &favorite) const
{
    bool edited = aliasEdited;
    QString name = shownName;
    // The state itself is not changed here. A blank field still being edited clears the edited
    // alias, so the favourite goes back to its own alias.
    if (editing) {
        edited = !fieldText.trimmed().isEmpty();
        name = edited ? fieldText : favorite.alias;
    }
    core::FavoriteDevice out = favorite;
    out.editedAlias = edited ? std::optional<QString>(name) : std::nullopt;
    out.allowUpload = allowUpload;
    out.allowOverwrite = allowOverwrite;
    out.hideDevice = hideDevice;
    return out;
}

} // namespace zarvelo::ui
