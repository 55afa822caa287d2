#pragma once

namespace zarvelo::core {

// What the window layer lends the host channel: its own window's placement and
// whether it is the foreground window.
class HostWindow
{
public:
    virtual ~HostWindow() = default;
    virtual void centerWindow() = 0;
    virtual bool isAppWindowOnTop() = 0;
};

// Before a window exists there is nothing to centre and nothing on top.
class NoHostWindow final : public HostWindow
{
public:
    void centerWindow() override {}
    bool isAppWindowOnTop() override { return false; }
};

} // namespace zarvelo::core
