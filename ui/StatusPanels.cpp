#include "ui/StatusPanels.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include <algorithm>

StatusPanels::StatusPanels(const std::vector<int>& widths, QWidget* parent) : QStatusBar(parent) {
    setSizeGripEnabled(true);
    // Narrower on a screen too small for the panels at their width.
    double scale = logicalDpiX() / 96.0;
    int total = 0;
    for (const int width : widths) {
        total += width;
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen(); screen != nullptr && total > 0) {
        const int room = screen->availableGeometry().width() - 120;
        // Widths totalling 1000 on a screen 800 pixels wide leave 680, so a scale of 1.0 drops to
        // 0.68; the room's share counts as at least 0.3.
        scale = std::min(scale, std::max(0.3, static_cast<double>(room) / total));
    }
    for (std::size_t i = 0; i < widths.size(); ++i) {
        auto* panel = new QLabel(this);
        panel->setObjectName(QString("Panel%1").arg(i));
        panel->setMinimumWidth(static_cast<int>(widths[i] * scale));
        panel->setContentsMargins(4, 0, 4, 0);
        addWidget(panel, i + 1 == widths.size() ? 1 : 0);
        m_Panels.push_back(panel);
    }
}

void StatusPanels::SetPanelText(int index, const QString& text) {
    // at() throws for a bad index; a negative one turns into a huge size_t and throws too.
    QLabel* panel = m_Panels.at(static_cast<std::size_t>(index));
    panel->setText(text);
    // The minimum only grows, so a shorter text later doesn't shift the neighbouring panels.
    panel->setMinimumWidth(std::max(panel->minimumWidth(), panel->sizeHint().width()));
    // Paints at once, so the text shows even if the caller keeps the UI thread busy.
    panel->repaint();
}

void StatusPanels::ShowSaved(const QString& fileName, const QString& format) {
    const QString name = fileName.section('/', -1);
    SetPanelText(static_cast<int>(m_Panels.size()) - 1, QString("Saved %1 (%2)").arg(name, format));
    m_Panels.back()->setToolTip(fileName);
}

QString StatusPanels::PanelText(int index) const {
    return m_Panels.at(static_cast<std::size_t>(index))->text();
}
