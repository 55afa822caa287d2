/*
 * In-memory fakes of the window, the tray icon and the displays. A journalled operation first
 * passes through step(), which either throws or appends the operation's name, and only then
 * changes the fake's fields. A window and a tray given the same journal leave one record in call
 * order. Tests set the public fields to arrange a state and read them to see the result; getters
 * and setEventHandler leave no entry.
 */
#pragma once

#include "core/platform/app_window.h"
#include "core/platform/display_source.h"
#include "core/platform/tray_icon.h"

#include <QSet>
#include <QStringList>

#include <memory>
#include <stdexcept>

namespace zarvelo::test {

// One journal for the window, the tray and the exit steps, so tests can check order.
using Journal = std::shared_ptr<QStringList>;

// Records what was done to it; each named operation can be made to throw.
class FakeAppWindow final : public core::AppWindow
{
public:
    // The journal must not be null, since step() appends to it without a check.
    explicit FakeAppWindow(Journal journal)
        : m_journal(std::move(journal))
    {}

    // A default QSizeF is invalid, with -1 for width and height, so a size that was never set can
    // be told from a real one.
    QSizeF minimumSize, currentSize;
    QPointF currentPosition;
    bool visible = false, minimized = false, focused = false, preventClose = false;
    bool destroyed = false;
    // Holds the texts that step() receives, such as "setSize" or "preventClose(on)", which are not
    // in every case the method names.
    QSet<QString> failing;

    void setMinimumSize(QSizeF size) override
    {
        step("setMinimumSize");
        minimumSize = size;
    }
    void setSize(QSizeF size) override
    {
        step("setSize");
        currentSize = size;
    }
    QSizeF size() const override { return currentSize; }
    void setPosition(QPointF position) override
    {
        step("setPosition");
        currentPosition = position;
    }
    QPointF position() const override { return currentPosition; }
    bool isVisible() const override { return visible; }
    bool isMinimized() const override { return minimized; }
    bool hasFocus() const override { return focused; }
    // Clears only the minimized state; a hidden window stays hidden.
    void restore() override
    {
        step("restore");
        minimized = false;
    }
    // Leaves focused as it is: among the operations only focus() turns it on.
    void showActivated() override
    {
        step("showActivated");
        visible = true;
    }
    void focus() override
    {
        step("focus");
        focused = true;
    }
    // A hidden window cannot keep the focus, so both fields change together.
    void hide() override
    {
        step("hide");
        visible = false;
        focused = false;
    }
    void setPreventClose(bool prevent) override
    {
        // On and off have separate texts, so a test can check which one was asked for, or make
        // just one of them fail.
        step(prevent ? "preventClose(on)" : "preventClose(off)");
        preventClose = prevent;
    }
    void destroy() override
    {
        // The text names the window because the journal may also hold entries of the tray and the
        // exit steps. To make this operation throw, failing needs "destroyWindow".
        step("destroyWindow");
        destroyed = true;
        visible = false;
    }

private:
    // The check comes before the append, so a refused operation leaves neither a journal entry nor
    // a changed field. The name stays in failing, and the operation goes on throwing, for example
    // "setSize refused", until the test removes it.
    void step(const char *name)
    {
        const QString text = QString::fromLatin1(name);
        if (failing.contains(text))
            throw std::runtime_error(std::string(name) + " refused");
        m_journal->append(text);
    }
    Journal m_journal;
};

// Has its own set of failing names, so the tray can refuse a step while the window works.
class FakeTrayIcon final : public core::TrayIcon
{
public:
    explicit FakeTrayIcon(Journal journal)
        : m_journal(std::move(journal))
    {}

    // Only reported through isAvailable(); the operations work the same when it is false.
    bool available = true;
    bool shown = false;
    QString icon, toolTip;
    QList<core::TrayMenuEntry> menu;
    // Not owned. A test can call it to play the user's clicks, as long as the handler still
    // exists.
    core::TrayEventHandler *handler = nullptr;
    QSet<QString> failing;

    bool isAvailable() const override { return available; }
    // Setting an icon is also what makes the tray count as shown; the second argument is ignored.
    void setIcon(const QString &path, bool) override
    {
        step("setIcon");
        icon = path;
        shown = true;
    }
    void setMenu(const QList<core::TrayMenuEntry> &entries) override
    {
        step("setMenu");
        menu = entries;
    }
    void setToolTip(const QString &text) override
    {
        step("setToolTip");
        toolTip = text;
    }
    // Tooltip and event handler survive the removal.
    void remove() override
    {
        step("removeTray");
        shown = false;
        icon.clear();
        menu.clear();
    }
    void popUpMenu() override { step("popUpMenu"); }
    void setEventHandler(core::TrayEventHandler *h) override { handler = h; }

private:
    void step(const char *name)
    {
        const QString text = QString::fromLatin1(name);
        if (failing.contains(text))
            throw std::runtime_error(std::string(name) + " refused");
        m_journal->append(text);
    }
    Journal m_journal;
};

class FakeDisplays final : public core::DisplaySource
{
public:
    QList<core::DisplayInfo> screens;
    QList<core::DisplayInfo> displays() const override { return screens; }
    // The first screen is the primary one. With no screens, value(0) gives a default DisplayInfo
    // instead of reading past the end.
    core::DisplayInfo primaryDisplay() const override { return screens.value(0); }
};

} // namespace zarvelo::test
