// Form1Widgets: the components of the main window, named as the window was
// designed. WindowPages builds them; TForm1 owns them through Qt's parent
// chain and inherits the names, so that callers and tests reach them as
// members of the window. UI thread only.
#pragma once

#include "ui/Dialogs.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QMenuBar;
class QCheckBox;
class QProgressBar;
class QPushButton;
class QScrollBar;
class QShortcut;
class QTabWidget;
class PaintBox;
class SignalImage;
class StatusPanels;
class TabSheet;
class TimeRuler;

struct Form1Widgets {
    FileDialogSettings OpenDialog1;       // opens the bearer and the modulation
    FileDialogSettings SaveDialog1;       // saves the result
    QTabWidget* MixPageControl = nullptr; // the lower pages: Balance, Compress, Result
    TabSheet* MixTabSheet = nullptr;      // the Balance page
    TabSheet* ResultTabSheet = nullptr;
    SignalImage* Image3 = nullptr;          // the result's picture (its left channel)
    QTabWidget* InputPageControl = nullptr; // the upper pages: Bearer, Modulation
    TabSheet* BearerTabSheet = nullptr;
    SignalImage* Image1 = nullptr;        // the bearer's picture
    TabSheet* TuneTabSheet = nullptr;     // the Modulation page
    SignalImage* Image2 = nullptr;        // the modulation's picture
    QPushButton* LoadOneButton = nullptr; // loads the bearer
    QLabel* Label2 = nullptr;             // "Block Size" on the Bearer page
    QComboBox* Size1ComboBox = nullptr;   // the bearer's block size
    QPushButton* LoadTwoButton = nullptr; // loads the modulation
    QLabel* Label1 = nullptr;             // "Block Size" on the Modulation page
    QComboBox* Size2ComboBox = nullptr;   // the modulation's block size
    QPushButton* PlayButton = nullptr;
    QPushButton* SaveButton = nullptr;
    QMenuBar* MainMenu1 = nullptr;
    QMenu* File1 = nullptr;
    QAction* Morph1 = nullptr; // File > Morph
    QAction* Exit1 = nullptr;
    QAction* LoadBearer1 = nullptr;
    QAction* LoadModulation1 = nullptr;
    QMenu* Help1 = nullptr; // the Help menu
    QAction* About1 = nullptr;
    QPushButton* LoadMixButton = nullptr;
    QPushButton* SaveMixButton = nullptr;
    FileDialogSettings MixSaveDialog;
    FileDialogSettings MixOpenDialog;
    PaintBox* MixPaintBox = nullptr; // the Balance curve's box
    QMenu* Mix1 = nullptr;           // the Mix menu
    QAction* Load1 = nullptr;        // Mix > Load
    QAction* Save1 = nullptr;        // Mix > Save
    TabSheet* CompressTabSheet = nullptr;
    PaintBox* CompressPaintBox = nullptr; // the Compression curve's box
    QAction* Help2 = nullptr;             // Help > Help (F1), the help page
    StatusPanels* StatusBar1 = nullptr;
    QAction* Morph2 = nullptr; // Morph > Morph Now (F5)
    // The Morph menu: the Morph command (Morph2), Auto Morph, Stereo
    // Result (a two-channel bearer morphed into a two-channel result) and
    // Frequency-True Placement (the modulation's spectrum placed by
    // frequency, not by bins).
    QMenu* MorphMenu1 = nullptr;
    QAction* AutoMorph1 = nullptr;
    QAction* StereoResult1 = nullptr;
    QAction* FrequencyTrue1 = nullptr;
    // A stereo result's right channel, below Image3 on the Result page;
    // hidden while the result is mono.
    SignalImage* Image4 = nullptr;
    // File > Play Bearer and Play Modulation.
    QAction* PlayBearer1 = nullptr;
    QAction* PlayModulation1 = nullptr;
    // The View menu: the three pictures as waveforms or as spectrograms.
    QMenu* View1 = nullptr;
    QAction* Waveform1 = nullptr;
    QAction* Spectrogram1 = nullptr;
    // File > Export Result... (Ctrl+E), the Result page's Save, enabled
    // with it; File > Quit (Ctrl+Q), the same as Exit.
    QAction* ExportResult1 = nullptr;
    QAction* Quit1 = nullptr;
    // File > Open Session, Save Session and Recent Files, and their dialogs.
    QAction* OpenSession1 = nullptr;
    QAction* SaveSession1 = nullptr;
    QMenu* RecentFiles1 = nullptr;
    FileDialogSettings SessionOpenDialog;
    FileDialogSettings SessionSaveDialog;
    // The Edit menu: Undo and Redo of the curves and block sizes.
    QMenu* Edit1 = nullptr;
    QAction* Undo1 = nullptr;
    QAction* Redo1 = nullptr;
    // The time scale under the lower pages, the scroll bar of the part
    // shown, and the View menu's time and zoom items.
    TimeRuler* TimeRuler1 = nullptr;
    QScrollBar* TimeScrollBar = nullptr;
    QAction* TimeAxis1 = nullptr;
    QAction* BearerBehind1 = nullptr;
    QAction* LogFrequency1 = nullptr;
    QAction* ZoomIn1 = nullptr;
    QAction* ZoomOut1 = nullptr;
    QAction* ZoomFit1 = nullptr;
    // The status bar's readout of the pointer and the morph's progress bar.
    QLabel* ReadoutPanel = nullptr;
    // The status bar's note that bearer and modulation have different
    // sample rates; hidden while they do not.
    QLabel* RateNote = nullptr;
    QProgressBar* MorphProgressBar = nullptr;
    // The Result page's play position and Loop.
    QLabel* PlayTimeLabel = nullptr;
    QCheckBox* LoopCheckBox = nullptr;
    // Space on the Bearer, Modulation and Result pages.
    QShortcut* BearerKey = nullptr;
    QShortcut* ModulationKey = nullptr;
    QShortcut* ResultKey = nullptr;
};
