#pragma once

#include "core/discovery_states.h"
#include "core/favorite_device.h"
#include "core/key_value_store.h"
#include "core/platform/file_dialogs.h"
#include "core/state_container.h"
#include "ui/send/send_page_view_model.h"
#include "ui/window_views.h"
#include "ui/window_ui_port.h"

#include <QObject>
#include <QVariant>

#include <memory>

namespace zarvelo::tools {

// The window's view models over a state container with settings in memory and scripted
// outside calls: what the view tests and the screenshot command show. Opens the frames
// on request and keeps the value each one closed with.
class ViewFixture final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *navigator READ navigator CONSTANT)
    Q_PROPERTY(QObject *home READ home CONSTANT)
    Q_PROPERTY(QObject *dropTarget READ dropTarget CONSTANT)
    Q_PROPERTY(QObject *devicesFixture READ devicesFixture CONSTANT)
    Q_PROPERTY(QObject *inbox READ inbox CONSTANT)
    Q_PROPERTY(QObject *settings READ settings CONSTANT)
    Q_PROPERTY(QString lastResult READ lastResult NOTIFY resultArrived)
    Q_PROPERTY(int quickScans READ quickScans NOTIFY quickScansChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    Q_PROPERTY(QObject *sendPage READ sendPage CONSTANT)
    Q_PROPERTY(QStringList tappedDevices READ tappedDevices NOTIFY tappedDevicesChanged)
    Q_PROPERTY(int manualScans READ manualScans NOTIFY manualScansChanged)
    Q_PROPERTY(QObject *pages READ pages CONSTANT)
    Q_PROPERTY(QObject *pagesFixture READ pagesFixture CONSTANT)

public:
    explicit ViewFixture(QObject *parent = nullptr);
    ~ViewFixture() override;

    QObject *navigator();
    QObject *home();
    QObject *dropTarget();
    QObject *devicesFixture();
    QObject *sendPage();
    QStringList tappedDevices() const { return m_tapped; }
    int manualScans() const { return m_manualScans; }
    QObject *inbox();
    QObject *settings();
    QObject *pages();
    QObject *pagesFixture() { return m_pagesFixture; }
    // "true", "false", "none" or the text the last frame closed with; empty while open.
    QString lastResult() const { return m_lastResult; }
    int quickScans() const { return m_quickScans; }
    int selectedCount() const;

    Q_INVOKABLE void setUnread(int count);
    // The stored value of a settings key as JSON text; empty when the key is absent.
    Q_INVOKABLE QString storedValue(const QString &key) const;
    Q_INVOKABLE void setServerRunning(bool running);
    Q_INVOKABLE void finishStartup();
    // Opens one of the frames: "confirm", "message", "textInput", "notice".
    Q_INVOKABLE void openFrame(const QString &name);
    // A folder holding a visible file, a hidden file and a subfolder with a visible file.
    Q_INVOKABLE QString makeDropTree();
    // A history of `entries` received files from `senders` senders (the first one a
    // favourite), every third one unread.
    Q_INVOKABLE void fillInbox(int senders, int entries);
    // A receive session of four files from the first sender, one of them on its way.
    Q_INVOKABLE void startReceiveSession();
    Q_INVOKABLE void setGridView(bool grid);
    // A picture of `width` x `height` (PNG), or a file holding `text`, in a folder of the
    // fixture's own; the path.
    Q_INVOKABLE QString writeSampleImage(const QString &name, int width, int height);
    Q_INVOKABLE QString writeSampleFile(const QString &name, const QString &text);

    // The transfer views through the window's port. A text result is kept quoted
    // ("\"1234\""), so an empty answer differs from none.
    Q_INVOKABLE void askPassword(const QString &message, bool repeated, bool pin);
    // The cancel sheet for the incoming session, which this starts; or for the send
    // session `sessionId` (there is none in the fixture: the sheet closes itself).
    Q_INVOKABLE void openCancelSheet(const QString &title, const QString &sessionId = {});
    Q_INVOKABLE void setReceiveSession(bool running);
    Q_INVOKABLE void showSendSummary(const QString &alias, int uploaded, int failed,
                                     qint64 bytes, qint64 millis);
    Q_INVOKABLE void openQuickOptions();
    // A stored setting by its field name ("overwriteExisting", "uploadInfo").
    Q_INVOKABLE bool setting(const QString &name);
    Q_INVOKABLE void setUploadSettings(bool overwriteExisting, bool uploadInfo);
    // The send page's world: "none" (no devices), "scanning" (no devices, a scan runs),
    // "three" (three devices, one of them receiving a send in progress).
    Q_INVOKABLE void setSendDevices(const QString &scene);
    // `count` files in the send selection, from different folders.
    Q_INVOKABLE void selectFiles(int count);
    // The next file picker answers with these paths.
    Q_INVOKABLE void answerFilePicker(const QStringList &paths);

Q_SIGNALS:
    void resultArrived();
    void quickScansChanged();
    void selectionChanged();
    void tappedDevicesChanged();
    void manualScansChanged();

private:
    std::shared_ptr<core::MemoryKeyValueStore> m_store;
    core::StateContainer m_container;
    std::unique_ptr<ui::WindowViews> m_views;
    QObject *m_devices = nullptr;
    QString m_lastResult;
    int m_quickScans = 0;
    core::Subscription m_selection;
    QString m_dropRoot;
    QObject *m_pagesFixture = nullptr;
    QString m_sampleRoot;
    std::unique_ptr<ui::WindowUiPort> m_port;

    template <typename T> void keepResult(QCoro::Task<std::optional<T>> task);
    std::shared_ptr<core::Notifier<core::NearbyDevicesState>> m_nearby;
    std::shared_ptr<core::Notifier<std::vector<core::FavoriteDevice>>> m_favorites;
    std::shared_ptr<core::Notifier<ui::SendSessionMap>> m_sessions;
    std::shared_ptr<core::Notifier<ui::TransferProgressMap>> m_progress;
    std::shared_ptr<core::AnsweredFileDialogs> m_dialogs;
    QStringList m_tapped;
    int m_manualScans = 0;
};

} // namespace zarvelo::tools
