#pragma once

#include <QPointF>
#include <QSizeF>

namespace zarvelo::core {

// The program's one main window as the window logic drives it. Sizes and positions are
// logical pixels; the position is the top-left corner of the window's content (a frame
// drawn by the window manager may reach a pixel beyond a screen's edge). Any call
// may throw when the window system refuses it.
class AppWindow
{
public:
    virtual ~AppWindow() = default;

    virtual void setMinimumSize(QSizeF size) = 0;
    virtual void setSize(QSizeF size) = 0;
    virtual QSizeF size() const = 0;
    virtual void setPosition(QPointF position) = 0;
    virtual QPointF position() const = 0;

    virtual bool isVisible() const = 0;
    virtual bool isMinimized() const = 0;
    virtual bool hasFocus() const = 0;

    // Brings a minimised window back to its normal state.
    virtual void restore() = 0;
    // Shows the window and raises it in front of the others.
    virtual void showActivated() = 0;
    // Gives the window the keyboard focus.
    virtual void focus() = 0;
    virtual void hide() = 0;

    // While on, the close button only reports the request instead of closing.
    virtual void setPreventClose(bool prevent) = 0;
    virtual void destroy() = 0;
};

} // namespace zarvelo::core
