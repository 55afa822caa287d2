/*
 * Keeps the chosen entry ids together with the flag for selection mode. The mode starts in
 * enter(), even with nothing chosen, and ends in exit() or when toggle() or invert() leaves the
 * list empty. Adding ids does not start it.
 */
#include "ui/inbox/inbox_selection.h"

#include <QSet>

namespace zarvelo::ui {

void InboxSelection::enter(const std::optional<QString> &id)
{
    m_selecting = true;
    m_ids.clear();
    if (id)
        m_ids.append(*id);
}

bool InboxSelection::exit()
{
    if (!m_selecting && m_ids.isEmpty())
        return false;
    m_selecting = false;
    m_ids.clear();
    return true;
}

void InboxSelection::toggle(const QString &id)
{
    if (m_ids.removeOne(id)) {
        if (m_ids.isEmpty())
            exit();
        return;
    }
    m_ids.append(id);
}

void InboxSelection::add(const QString &id)
{
    if (!m_ids.contains(id))
        m_ids.append(id);
}

void InboxSelection::addDragged(const QString &id)
{
    if (m_selecting)
        add(id);
}

void InboxSelection::selectAll(const QStringList &visibleIds)
{
    m_ids = visibleIds;
}

void InboxSelection::invert(const QStringList &visibleIds)
{
    // Chosen ids that are not visible drop out: with a and b chosen and b and c visible, the
    // result is c.
    const QSet<QString> chosen(m_ids.begin(), m_ids.end());
    QStringList inverted;
    for (const QString &id : visibleIds)
        if (!chosen.contains(id))
            inverted.append(id);
    m_ids = inverted;
    if (m_ids.isEmpty())
        m_selecting = false;
}

bool InboxSelection::outsideOf(const QStringList &visibleIds) const
{
    // Without a selection there is nothing to lose.
    if (!m_selecting || m_ids.isEmpty())
        return false;
    const QSet<QString> visible(visibleIds.begin(), visibleIds.end());
    for (const QString &id : m_ids)
        if (!visible.contains(id))
            return true;
    return false;
}

} // namespace zarvelo::ui
