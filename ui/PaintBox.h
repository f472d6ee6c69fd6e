// PaintBox: a plain drawing area whose owner paints it and handles its mouse.
//
// The owner sets the handlers; the box calls them with the button and the
// client coordinates in logical pixels. While a button is held the mouse is
// captured, so moves outside the box keep arriving with coordinates below 0
// or beyond the box's size. The box paints over its whole area (no
// background erase). UI thread only.
#pragma once

#include <QWidget>

#include <functional>

class Canvas;

class PaintBox : public QWidget {
    Q_OBJECT
public:
    using PaintHandler = std::function<void(Canvas& canvas)>;
    using ButtonHandler = std::function<void(Qt::MouseButton button, int x, int y)>;
    using MoveHandler = std::function<void(int x, int y)>;

    explicit PaintBox(QWidget* parent = nullptr);

    PaintHandler OnPaint;
    ButtonHandler OnMouseDown;
    MoveHandler OnMouseMove;
    ButtonHandler OnMouseUp;
    // The context menu was asked for at a global position.
    std::function<void(QPoint globalPos)> OnContextMenu;

    // The keyboard modifiers of the last mouse event.
    Qt::KeyboardModifiers Modifiers() const { return m_Modifiers; }

signals:
    // The pointer moved over the box (with or without a button) or pressed
    // there, or left it.
    void PointerMoved(QPoint pos);
    void PointerLeft();

protected:
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    Qt::KeyboardModifiers m_Modifiers;
};
