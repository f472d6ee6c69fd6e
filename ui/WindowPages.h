// WindowPages: the main window's pages, menus and status bar, and their
// pictures.
//
// The constructor builds every component into the window (the Bearer and
// Modulation pages above, Balance, Compress and Result below, the File, Mix,
// Morph, View and Help menus, the three-panel status bar, Space on the sound
// pages) and fills in the names of Form1Widgets; the window connects the
// commands. The pages keep what concerns only their pictures: the View
// menu's waveform or spectrogram switch, each picture's block size (the
// result's follows the bearer's, at which it was morphed), a stereo result
// drawn as two pictures, and the cursor that follows the playing sound. UI
// thread only; lives as long as the window.
#pragma once

#include "plot/Spectrogram.h"
#include "ui/Form1Widgets.h"
#include "ui/PlaybackCursor.h"
#include "ui/PlaybackSession.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <vector>

class Block;
class MinMaxPyramid;
class QMainWindow;

class WindowPages : public QObject {
    Q_OBJECT
public:
    using Sound = PlaybackSession::Sound;

    WindowPages(QMainWindow& window, Form1Widgets& widgets);

    SignalImage* ImageOf(Sound sound) const;
    // Draws the result on the Result page: one picture titled title, or for
    // a stereo result (right not null) its left and right channels one above
    // the other, "<title>: left" and "<title>: right". Null left: the
    // no-signal picture.
    void ShowResult(const Block* left, const Block* right, const QString& title,
                    std::shared_ptr<const MinMaxPyramid> leftPyramid = nullptr,
                    std::shared_ptr<const MinMaxPyramid> rightPyramid = nullptr);
    // The result's samples (and pyramids) shown changed in place, at
    // changed (in either channel).
    void ResultSamplesChanged(const QString& title, const std::vector<SampleRange>& changed);
    // A new title over the result shown, and whether it is drawn faded.
    void SetResultTitle(const QString& title, bool faded = false);
    // The block size a size box shows.
    static std::int32_t BlockSize(const QComboBox* comboBox);
    // The cursor follows sound on its picture, or goes.
    void FollowPlayback(Sound sound, std::shared_ptr<const Block> block, double startSeconds);
    PlaybackCursor& Cursor() { return m_Cursor; }
    void StopCursor() { m_Cursor.Stop(); }

private:
    void BuildDialogs();
    void BuildPages(QMainWindow& window);
    void BuildMenus(QMainWindow& window);
    void BuildViewMenu();
    void BuildStatusBar(QMainWindow& window);
    void BuildPlayKeys();
    void SetToolTips();
    void ViewChanged();

    Form1Widgets& w;
    PlaybackCursor m_Cursor;
};
