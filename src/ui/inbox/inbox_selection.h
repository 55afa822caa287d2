#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace zarvelo::ui {

// Selection mode of the inbox and the chosen entry ids in the order they were chosen.
// Each operation says whether anything changed; the page tells the home shell when
// `selecting` flips.
class InboxSelection
{
public:
    bool selecting() const { return m_selecting; }
    const QStringList &ids() const { return m_ids; }
    bool contains(const QString &id) const { return m_ids.contains(id); }
    int count() const { return int(m_ids.size()); }

    void enter(const std::optional<QString> &id);
    // Only when there is something to end.
    bool exit();
    // Removing the last one ends selection mode.
    void toggle(const QString &id);
    void add(const QString &id);
    // A drag that starts while selecting carries the dragged entry with the others.
    void addDragged(const QString &id);
    void selectAll(const QStringList &visibleIds);
    // Nothing left ends selection mode.
    void invert(const QStringList &visibleIds);
    // Whether a chosen entry is no longer shown (deleted or filtered away).
    bool outsideOf(const QStringList &visibleIds) const;

private:
    bool m_selecting = false;
    QStringList m_ids;
};

} // namespace zarvelo::ui
