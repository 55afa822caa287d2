#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>

namespace zarvelo::protocol {
class SelectedFilesNotifier;
}

namespace zarvelo::ui {

class Navigator;
class HomeViewModel;

// The paths a drop contributes, in item order: a dropped file itself; for a dropped
// folder every file below it whose name does not start with "."; links to files count,
// linked folders are not walked (a link loop would never end); anything that is not a
// local file, a file that is gone, or a folder that cannot be read further, adds what was
// found so far.
QStringList collectDroppedPaths(const QList<QUrl> &urls);

// Whether a drag is offered the copy: never for drags this window started (received
// files dragged out of the inbox), else when it carries file URIs.
bool acceptsDroppedData(bool startedHere, const QStringList &formats);

// The window's drop target. Folders are walked off the UI thread; the files then join the
// send selection, everything open above the home page closes, and the send tab shows.
class DropTarget final : public QObject
{
    Q_OBJECT

public:
    DropTarget(std::shared_ptr<protocol::SelectedFilesNotifier> selection, Navigator *navigator,
               HomeViewModel *home, QObject *parent = nullptr);

    Q_INVOKABLE bool accepts(bool startedHere, const QStringList &formats) const
    {
        return acceptsDroppedData(startedHere, formats);
    }
    Q_INVOKABLE void dropUrls(const QList<QUrl> &urls);
    QCoro::Task<void> handleDrop(QList<QUrl> urls);

Q_SIGNALS:
    // Every drop ends with this, whether or not anything was added (tests wait on it).
    void dropHandled(int addedCount);

private:
    std::shared_ptr<protocol::SelectedFilesNotifier> m_selection;
    QPointer<Navigator> m_navigator;
    QPointer<HomeViewModel> m_home;
};

} // namespace zarvelo::ui
