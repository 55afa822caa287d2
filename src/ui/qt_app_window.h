#pragma once

#include "core/platform/app_window.h"
#include "core/platform/host_window.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>

namespace zarvelo::ui {

// The main window on Qt Quick. Reports moves and resizes once per burst of changes
// (a drag moves the window pixel by pixel), close requests while the close guard is on,
// and its first rendered frame. Once destroyed every call does nothing.
class QtAppWindow final : public QObject, public core::AppWindow, public core::HostWindow
{
    Q_OBJECT

public:
    // Takes ownership of `window`.
    explicit QtAppWindow(QQuickWindow *window, QObject *parent = nullptr);
    ~QtAppWindow() override;

    // A window with an empty page that shows `title`.
    static QQuickWindow *createMainWindow(const QString &title);

    QQuickWindow *quickWindow() const { return m_window; }
    // Whether firstFrameShown has been emitted already.
    bool hasShownFirstFrame() const { return m_firstFrameSeen; }

    void setMinimumSize(QSizeF size) override;
    void setSize(QSizeF size) override;
    QSizeF size() const override;
    void setPosition(QPointF position) override;
    QPointF position() const override;
    bool isVisible() const override;
    bool isMinimized() const override;
    bool hasFocus() const override;
    void restore() override;
    void showActivated() override;
    void focus() override;
    void hide() override;
    void setPreventClose(bool prevent) override;
    void destroy() override;

    void centerWindow() override;
    bool isAppWindowOnTop() override;

Q_SIGNALS:
    void moved();
    void resized();
    void closeRequested();
    void firstFrameShown();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QQuickWindow> m_window;
    QPointer<QQuickWindow> m_dying;
    QTimer m_moveTimer;
    QTimer m_resizeTimer;
    bool m_preventClose = false;
    bool m_firstFrameSeen = false;
};

} // namespace zarvelo::ui
