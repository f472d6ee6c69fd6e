#include "ui/MixFunctions.h"

#include "block/CurveTools.h"
#include "morph/MixFile.h"
#include "morph/Morph.h"
#include "plot/MinMaxPyramid.h"
#include "plot/SignalPlot.h"
#include "ui/Dialogs.h"
#include "ui/PaintBox.h"
#include "ui/SignalPictures.h"

#include <QFile>
#include <QMenu>

#include <cmath>

#include <algorithm>
#include <utility>

namespace {

// The value every function starts at, and the grid Ctrl snaps to.
constexpr double kStartValue = 3.0;
constexpr double kSnapStep = 0.1;
// The smoothing's radius on kMixSize points.
constexpr std::int32_t kSmoothRadius = 4;

// Darker than the plot area's silver, far lighter than the black curve.
constexpr CanvasColor kBackdropColour = 0xA4A4A4;

std::string LocalName(const QString& fileName) {
    return QFile::encodeName(fileName).toStdString();
}

} // namespace

MixFunctions::MixFunctions(Dialogs& dialogs, PaintBox* balanceBox, PaintBox* compressionBox)
    : m_Dialogs(dialogs), m_pBalanceBox(balanceBox), m_pCompressionBox(compressionBox),
      m_BalanceEditor(&m_Balance), m_CompressionEditor(&m_Compression), m_iPoints(kMixSize) {
    m_Balance.SetSize(kMixSize);
    m_Balance.Fill(3.0);
    m_Compression.SetSize(kMixSize);
    m_Compression.Fill(3.0);
    Connect(balanceBox, m_BalanceEditor, m_Balance, "Balance");
    Connect(compressionBox, m_CompressionEditor, m_Compression, "Compression");
}

void MixFunctions::Connect(PaintBox* box, CurveEditor& editor, Block& function, const char* title) {
    editor.SetPaintBox(box);
    editor.SetRange(1.0, 5.0);
    const Curve curve = &function == &m_Balance ? Curve::Balance : Curve::Compression;
    box->OnContextMenu = [this, box](QPoint globalPos) { ContextMenu(box)->exec(globalPos); };
    box->OnPaint = [this, &function, &editor, box, title](Canvas& canvas) {
        Paint(canvas, function, editor, box, title);
    };
    box->OnMouseDown = [this, &editor, title, box, curve](Qt::MouseButton button, int x, int y) {
        if (button != Qt::LeftButton) {
            return;
        }
        editor.SetSnap(box->Modifiers() & Qt::ControlModifier ? kSnapStep : 0.0);
        if (!m_bStrokeChanged && (box->Modifiers() & Qt::ShiftModifier) &&
            DrawLineTo(curve, x, y)) {
            return;
        }
        if (!m_bStrokeChanged) {
            m_StrokeBefore = CurrentValues();
            m_StrokeName = QString(title) + " Stroke";
            Refine(curve);
        }
        if (editor.HandleMouse(x, y, true)) {
            WasChanged();
            m_bStrokeChanged = true;
        }
    };
    box->OnMouseMove = [this, &editor, box](int x, int y) {
        editor.SetSnap(box->Modifiers() & Qt::ControlModifier ? kSnapStep : 0.0);
        if (editor.HandleMouse(x, y, false)) {
            WasChanged();
            m_bStrokeChanged = true;
        }
    };
    box->OnMouseUp = [this, &editor](Qt::MouseButton button, int, int) {
        if (button == Qt::LeftButton) {
            editor.HandleMouse(-1, -1, false);
            if (std::exchange(m_bStrokeChanged, false)) {
                Report(m_StrokeName, std::move(m_StrokeBefore));
                if (StrokeFinished) {
                    StrokeFinished();
                }
            }
        }
    };
}

void MixFunctions::Paint(Canvas& canvas, const Block& function, const CurveEditor& editor,
                         const PaintBox* box, const char* title) const {
    double dMin = 0.0;
    double dMax = 0.0;
    editor.GetRange(dMin, dMax);
    PlotOptions options;
    const bool whole = m_dViewFirst == 0.0 && m_dViewLast == 1.0;
    if (!whole) {
        options.view = FractionView(function.GetSize(), m_dViewFirst, m_dViewLast);
    }
    if (m_pBackdrop && m_bBackdropShown && m_pBackdrop->GetSize() > 1) {
        options.underlay = [this](Canvas& c, const CanvasRect& area) {
            DrawEnvelope(*m_pBackdrop, m_pBackdropPyramid.get(), c, area,
                         FractionView(m_pBackdrop->GetSize(), m_dViewFirst, m_dViewLast),
                         kBackdropColour);
        };
    }
    DrawSignal(function, canvas, CanvasRect{0, 0, box->width(), box->height() - 1}, dMin, dMax,
               options);
    DrawTitle(canvas, box->width(), title);
}

void MixFunctions::SetTimeView(double first, double last) {
    m_dViewFirst = first;
    m_dViewLast = last;
    ApplyViews();
    Repaint();
}

void MixFunctions::ApplyViews() {
    const bool whole = m_dViewFirst == 0.0 && m_dViewLast == 1.0;
    for (const Curve curve : {Curve::Balance, Curve::Compression}) {
        const std::int32_t n = FunctionOf(curve).GetSize();
        EditorOf(curve).SetView(whole ? std::nullopt
                                      : std::optional(FractionView(n, m_dViewFirst, m_dViewLast)));
    }
}

void MixFunctions::SetResolution(std::int32_t points) {
    m_iPoints = std::max(points, kMixSize);
}

void MixFunctions::Refine(Curve curve) {
    Block& function = FunctionOf(curve);
    const std::int64_t n = function.GetSize();
    if (n >= m_iPoints) {
        return;
    }
    function = ResampleCurve(function, m_iPoints);
    CurveEditor& editor = EditorOf(curve);
    if (std::optional<CurveEditor::Point> last = editor.LastPoint()) {
        // The first of the points that the old one became.
        last->index =
            static_cast<std::int32_t>((last->index * std::int64_t{m_iPoints} + n - 1) / n);
        editor.SetLastPoint(last);
    }
    ApplyViews();
}

void MixFunctions::SetBackdrop(std::shared_ptr<const Block> sound,
                               std::shared_ptr<const MinMaxPyramid> pyramid) {
    m_pBackdrop = std::move(sound);
    m_pBackdropPyramid = std::move(pyramid);
    Repaint();
}

void MixFunctions::SetBackdropShown(bool shown) {
    m_bBackdropShown = shown;
    Repaint();
}

const CurveEditor& MixFunctions::EditorOf(const PaintBox* box) const {
    return box == m_pCompressionBox ? m_CompressionEditor : m_BalanceEditor;
}

bool MixFunctions::DrawLineTo(Curve curve, int x, int y) {
    CurveEditor& editor = EditorOf(curve);
    if (!editor.LastPoint()) {
        return false;
    }
    Values before = CurrentValues();
    Refine(curve);
    const std::optional<CurveEditor::Point> from = editor.LastPoint();
    const CurveEditor::Point to{editor.IndexAt(x), editor.ValueAt(y)};
    DrawCurveLine(FunctionOf(curve), from->index, from->value, to.index, to.value);
    editor.SetLastPoint(to);
    WasChanged();
    Repaint();
    Report(curve == Curve::Balance ? "Balance Line" : "Compression Line", std::move(before));
    if (StrokeFinished) {
        StrokeFinished();
    }
    return true;
}

std::pair<std::int32_t, std::int32_t> MixFunctions::VisibleIndices(Curve curve) const {
    const std::int32_t n = (curve == Curve::Balance ? m_Balance : m_Compression).GetSize();
    const double steps = n - 1;
    auto first = static_cast<std::int32_t>(std::ceil(m_dViewFirst * steps - 1e-9));
    auto last = static_cast<std::int32_t>(std::floor(m_dViewLast * steps + 1e-9));
    if (first > last) {
        first = last =
            static_cast<std::int32_t>(std::lround((m_dViewFirst + m_dViewLast) / 2.0 * steps));
    }
    return {std::clamp(first, 0, n - 1), std::clamp(last, 0, n - 1)};
}

std::pair<std::int32_t, std::int32_t> MixFunctions::ToolRange(Curve curve, bool inView) const {
    const std::int32_t n = (curve == Curve::Balance ? m_Balance : m_Compression).GetSize();
    return inView ? VisibleIndices(curve) : std::pair(0, n - 1);
}

template <typename Edit>
void MixFunctions::Tool(Curve curve, const QString& name, Edit edit) {
    Values before = CurrentValues();
    Refine(curve);
    edit(FunctionOf(curve));
    WasChanged();
    Repaint();
    Report(name, std::move(before));
    if (StrokeFinished) {
        StrokeFinished();
    }
}

void MixFunctions::Reset(Curve curve) {
    const QString name = curve == Curve::Balance ? "Reset Balance" : "Reset Compression";
    Tool(curve, name, [](Block& f) { SetCurveValue(f, 0, f.GetSize() - 1, kStartValue); });
}

void MixFunctions::SetValue(Curve curve, double value, bool inView) {
    const QString name = curve == Curve::Balance ? "Set Balance Value" : "Set Compression Value";
    Tool(curve, name, [&](Block& f) {
        const auto [first, last] = ToolRange(curve, inView);
        SetCurveValue(f, first, last, value);
    });
}

void MixFunctions::Smooth(Curve curve, bool inView) {
    const QString name = curve == Curve::Balance ? "Smooth Balance" : "Smooth Compression";
    Tool(curve, name, [&](Block& f) {
        const auto [first, last] = ToolRange(curve, inView);
        // Over about the same stretch of time at any number of points,
        // whether the whole curve or the part shown is smoothed:
        // kSmoothRadius of kMixSize.
        const double share = static_cast<double>(f.GetSize()) / kMixSize;
        const auto radius = static_cast<std::int32_t>(
            std::max<double>(kSmoothRadius, std::round(kSmoothRadius * share)));
        SmoothCurve(f, first, last, radius);
    });
}

void MixFunctions::AskAndSetValue(Curve curve, bool inView) {
    double dMin = 0.0;
    double dMax = 0.0;
    EditorOf(curve).GetRange(dMin, dMax);
    const QString what = curve == Curve::Balance ? "Balance" : "Compression";
    const std::optional<double> value =
        m_Dialogs.AskNumber(inView ? "Set Value in View" : "Set Value",
                            what + (inView ? " over the part shown:" : " over the whole curve:"),
                            kStartValue, std::min(dMin, dMax), std::max(dMin, dMax), 3);
    if (value) {
        SetValue(curve, *value, inView);
    }
}

QMenu* MixFunctions::ContextMenu(PaintBox* box) {
    const Curve curve = box == m_pCompressionBox ? Curve::Compression : Curve::Balance;
    if (auto* made = box->findChild<QMenu*>("CurveMenu", Qt::FindDirectChildrenOnly)) {
        return made;
    }
    auto* menu = new QMenu(box);
    menu->setObjectName("CurveMenu");
    menu->addAction("&Reset to 3", [this, curve] { Reset(curve); });
    menu->addSeparator();
    menu->addAction("Set &Value...", [this, curve] { AskAndSetValue(curve, false); });
    menu->addAction("Set Value in Vie&w...", [this, curve] { AskAndSetValue(curve, true); });
    menu->addSeparator();
    menu->addAction("&Smooth", [this, curve] { Smooth(curve, false); });
    menu->addAction("Smooth &in View", [this, curve] { Smooth(curve, true); });
    return menu;
}

void MixFunctions::WasChanged() {
    m_bChanged = true;
    ++m_iVersion;
}

void MixFunctions::MarkMorphed(std::uint64_t version) {
    // If a morph starts at version 4 and a stroke raises it to 5 meanwhile, MarkMorphed(4) leaves
    // the functions marked as changed.
    if (version == m_iVersion) {
        m_bChanged = false;
    }
}

void MixFunctions::EndStrokes() {
    m_BalanceEditor.HandleMouse(-1, -1, false);
    m_CompressionEditor.HandleMouse(-1, -1, false);
    // The stroke cut short is a step of its own all the same.
    if (std::exchange(m_bStrokeChanged, false)) {
        Report(m_StrokeName, std::move(m_StrokeBefore));
    }
}

MixFunctions::Values MixFunctions::CurrentValues() const {
    const auto values = [](const Block& b) {
        return std::vector<double>(b.Data(), b.Data() + b.GetSize());
    };
    return {values(m_Balance), values(m_Compression)};
}

void MixFunctions::SetValues(const Values& values) {
    const auto put = [](Block& b, const std::vector<double>& v) {
        if (!v.empty()) {
            PutCurvePart(b, CurvePart{static_cast<std::int32_t>(v.size()), 0, v});
        }
    };
    put(m_Balance, values.balance);
    put(m_Compression, values.compression);
    ApplyViews();
    WasChanged();
    Repaint();
}

void MixFunctions::PutParts(const CurvePart& balance, const CurvePart& compression) {
    PutCurvePart(m_Balance, balance);
    PutCurvePart(m_Compression, compression);
    ApplyViews();
    WasChanged();
    Repaint();
}

void MixFunctions::Repaint() {
    m_pBalanceBox->update();
    m_pCompressionBox->update();
}

void MixFunctions::Report(const QString& name, Values before) {
    if (Edited) {
        Edited(name, std::move(before));
    }
}

std::optional<MixFunctions::Saved> MixFunctions::Save(const QString& fileName) {
    if (const Result<void> saved = SaveMix(LocalName(fileName), m_Balance, m_Compression); !saved) {
        m_Dialogs.ShowFailure("Can not create " + fileName, "Error",
                              QString::fromStdString(saved.error().detail));
        return std::nullopt;
    }
    const auto values = [](const Block& b) {
        const Block stored = AsMixFileCurve(b);
        return std::vector<double>(stored.Data(), stored.Data() + stored.GetSize());
    };
    const bool balance = m_Balance.GetSize() != kMixSize;
    const bool compression = m_Compression.GetSize() != kMixSize;
    return Saved{{values(m_Balance), values(m_Compression)},
                 balance && compression ? "the curves"
                 : balance              ? "the Balance curve"
                 : compression          ? "the Compression curve"
                                        : ""};
}

bool MixFunctions::Load(const QString& fileName) {
    Values before = CurrentValues();
    const MixLoadResult loaded = LoadMixFile(LocalName(fileName), m_Balance, m_Compression);
    switch (loaded.status) {
    case MixLoadStatus::Loaded:
        break;
    case MixLoadStatus::Unreadable:
        m_Dialogs.ShowFailure("Can not load " + fileName, "Error",
                              QString::fromStdString(loaded.error.detail));
        return false;
    case MixLoadStatus::TooShort:
        m_Dialogs.ShowError(QString("Can not load %1: it holds %2 values, a mix file holds %3.")
                                .arg(fileName)
                                .arg(loaded.count)
                                .arg(2 * kMixSize),
                            "Error");
        return false;
    case MixLoadStatus::NotFinite:
        m_Dialogs.ShowError("Can not load " + fileName + ": it holds a value that is not a number.",
                            "Error");
        return false;
    case MixLoadStatus::OutOfRange:
        m_Dialogs.ShowError(QString("Can not load %1: it holds %2.")
                                .arg(fileName, QString::fromStdString(OutOfRangeText(loaded))),
                            "Error");
        return false;
    }
    ApplyViews();
    m_pBalanceBox->repaint();
    m_pCompressionBox->update();
    WasChanged();
    Report("Load Mix Functions", std::move(before));
    return true;
}

QString MixFunctions::Saved::What() const {
    return resampled.isEmpty()
               ? QString("mix file")
               : QString("mix file, %1 resampled to %2 points").arg(resampled).arg(kMixSize);
}
