// SignalImage: a picture of a signal, the window's counterpart of an image
// control that holds a bitmap.
//
// It shows one of three contents: nothing yet, the no-signal picture, or a
// Block drawn whole with an automatic range plus a title. The picture is
// drawn once onto a bitmap at the screen's device pixel ratio and shown from
// there; a resize or a move to a screen of another ratio draws it again from
// the same content. The Block is not owned: the owner keeps it alive while
// it is shown and shows something else before releasing it. UI thread only.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

class Block;

class SignalImage : public QWidget {
    Q_OBJECT
public:
    explicit SignalImage(QWidget* parent = nullptr);

    void ShowBlock(const Block* block, const QString& title);
    void ShowNoSignal();
    void Clear();

    const Block* ShownBlock() const { return m_pBlock; }
    bool ShowsNoSignal() const { return m_eContent == Content::NoSignal; }
    // The bitmap as last drawn, in device pixels.
    const QImage& Picture() const { return m_Picture; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Content { Empty, NoSignal, Signal };

    void Redraw();

    Content m_eContent = Content::Empty;
    const Block* m_pBlock = nullptr;
    QString m_Title;
    QImage m_Picture;
};
