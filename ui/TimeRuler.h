// TimeRuler: the time scale under the lower pictures: ticks and labels of
// the seconds shown (block/TimeAxis lays them out), along the same width
// as the pictures and curves above it, whose left edge it is aligned to.
// Empty while there is no sound. UI thread only.
#pragma once

#include <QWidget>

class TimeRuler : public QWidget {
    Q_OBJECT
public:
    explicit TimeRuler(QWidget* parent = nullptr);

    // Seconds t0 ... t1 over the pixels left ... left + width of the
    // ruler; minutes: the sound is a minute or longer (m:ss labels).
    void SetRange(double t0, double t1, bool minutes);
    void SetScale(int left, int width);
    void Clear();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_dT0 = 0.0;
    double m_dT1 = 0.0;
    bool m_bMinutes = false;
    int m_iLeft = 0;
    int m_iWidth = 0;
};
