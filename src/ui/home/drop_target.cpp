/*
 * Turns files and folders dropped on the window into entries of the send selection. Folder walking
 * and file reading happen on a worker thread; the selection, navigation and signals are handled
 * after the await. A drop with files closes the open routes and switches to the send tab. While
 * the target lives, each drop ends with dropHandled, also when it was empty or failed.
 */
#include "ui/home/drop_target.h"

#include "core/enums.h"
#include "core/error_text.h"
#include "core/logger.h"
#include "protocol/send/selected_files.h"
#include "ui/common/navigator.h"
#include "ui/home/home_view_model.h"
#include "ui/send/add_selected_files.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace zarvelo::ui {

QStringList collectDroppedPaths(const QList<QUrl> &urls)
{
    QStringList paths;
    for (const QUrl &url : urls) {
        if (!url.isValid() || !url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (path.isEmpty())
            continue;
        const QFileInfo info(path);
        // Also leaves out broken links, since the check follows a link to its target.
        if (!info.exists())
            continue;
        // A file dropped by itself is kept even when its name starts with a dot; that filter
        // applies to folder contents.
        if (!info.isDir()) {
            paths.append(path);
            continue;
        }
        // isDir() follows links, so a dropped link to a folder reaches this point and is skipped.
        if (info.isSymLink())
            continue;
        // Without FollowSymlinks the walk never enters a linked folder; hidden folders are
        // walked, only file names starting with "." are left out.
        QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString entry = it.next();
            const QString name = entry.section(QLatin1Char('/'), -1);
            if (name.startsWith(QLatin1Char('.')))
                continue;
            paths.append(entry);
        }
    }
    return paths;
}

// Refuses drags that began in this program and those that carry no URL list.
bool acceptsDroppedData(bool startedHere, const QStringList &formats)
{
    return !startedHere && formats.contains(QStringLiteral("text/uri-list"));
}

DropTarget::DropTarget(std::shared_ptr<protocol::SelectedFilesNotifier> selection,
                       Navigator *navigator, HomeViewModel *home, QObject *parent)
    : QObject(parent)
    , m_selection(std::move(selection))
    , m_navigator(navigator)
    , m_home(home)
{}

void DropTarget::dropUrls(const QList<QUrl> &urls)
{
    handleDrop(urls);
}

QCoro::Task<void> DropTarget::handleDrop(QList<QUrl> urls)
{
    // The target may be destroyed during the walk, so this is checked before members are used
    // again.
    QPointer<DropTarget> self(this);
    int added = 0;
    try {
        // Walking a large folder and reading every size must not freeze the window.
        struct Collected
        {
            QList<core::CrossFile> files;
            std::exception_ptr failure;
        };
        // Named, not a temporary inside the await: GCC 12 frees such temporaries twice.
        QFuture<Collected> walk = QtConcurrent::run([urls] {
            Collected result;
            try {
                for (const QString &path : collectDroppedPaths(urls))
                    result.files.append(pathToCrossFile(path));
            } catch (...) {
                // Carried in the result and rethrown after the await, so that the outer catch
                // reports it. One failing path therefore means that no file of the drop is added.
                result.failure = std::current_exception();
            }
            return result;
        });
        Collected collected = co_await walk;
        if (!self)
            co_return;
        if (collected.failure)
            std::rethrow_exception(collected.failure);
        const QList<core::CrossFile> &files = collected.files;
        if (!files.isEmpty()) {
            const qsizetype before = m_selection->state().size();
            addSelectedFiles(*m_selection, files);
            // Counts how much the selection grew, not how many files were dropped: 3 before and 5
            // after give 2.
            added = int(m_selection->state().size() - before);
            if (m_navigator)
                m_navigator->closeRoutesToFirst();
            if (m_home)
                m_home->changeHomeTab(int(core::HomeTab::send));
        }
    } catch (...) {
        const QString text = core::errorText(std::current_exception());
        core::Logger(QStringLiteral("Init")).warning(QStringLiteral("Adding dropped files failed"), text);
        if (self && m_navigator && m_navigator->mounted())
            m_navigator->showErrorToast(text);
    }
    if (self)
        emit dropHandled(added);
}

} // namespace zarvelo::ui
