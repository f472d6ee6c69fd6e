// InputBlocker: while it lives, the application takes no user input, as
// under a modal dialog, but keeps painting; Esc is reported instead.
//
// It filters every object's events: mouse, wheel, keys, shortcuts, drops,
// context menus and window close requests are swallowed. Meant for a long
// computation in the background whose result the window waits for, as the
// Morph command's (MorphRuns). UI thread only.
#pragma once

#include <QObject>

#include <functional>

class InputBlocker : public QObject {
public:
    explicit InputBlocker(std::function<void()> onEscape);
    ~InputBlocker() override;
    InputBlocker(const InputBlocker&) = delete;
    InputBlocker& operator=(const InputBlocker&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> m_OnEscape;
};
