// StatusPanels: the window's status bar of three text panels of fixed
// minimum widths (given for 96 dpi and scaled to the screen), the last one
// taking the remaining room. UI thread only.
#pragma once

#include <QStatusBar>
#include <QString>

#include <vector>

class QLabel;

class StatusPanels : public QStatusBar {
    Q_OBJECT
public:
    StatusPanels(const std::vector<int>& widths, QWidget* parent = nullptr);

    void SetPanelText(int index, const QString& text);
    QString PanelText(int index) const;
    // "Saved NAME (FORMAT)" in the last panel, NAME the file's name.
    void ShowSaved(const QString& fileName, const QString& format);

private:
    std::vector<QLabel*> m_Panels;
};
