#include "ui/EditHistory.h"

#include "ui/Form1Widgets.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QUndoCommand>

#include <memory>
#include <tuple>
#include <utility>

class CurvesCommand : public QUndoCommand {
public:
    CurvesCommand(EditHistory& history, const QString& name, const MixFunctions::Values& before,
                  const MixFunctions::Values& after)
        : QUndoCommand(name), m_History(history) {
        std::tie(m_BalanceBefore, m_BalanceAfter) = CurveChange(before.balance, after.balance);
        std::tie(m_CompressionBefore, m_CompressionAfter) =
            CurveChange(before.compression, after.compression);
    }

    void undo() override { m_History.Restore(m_BalanceBefore, m_CompressionBefore); }
    void redo() override {
        // The change is made already when the command is pushed.
        if (std::exchange(m_bFirst, false)) {
            return;
        }
        m_History.Restore(m_BalanceAfter, m_CompressionAfter);
    }

private:
    EditHistory& m_History;
    CurvePart m_BalanceBefore, m_BalanceAfter;
    CurvePart m_CompressionBefore, m_CompressionAfter;
    bool m_bFirst = true;
};

// Keeps a plain pointer to the box, which therefore has to outlive the commands on the stack.
class BlockSizeCommand : public QUndoCommand {
public:
    BlockSizeCommand(EditHistory& history, const QString& name, QComboBox* box, int before,
                     int after)
        : QUndoCommand(name), m_History(history), m_pBox(box), m_iBefore(before), m_iAfter(after) {}

    void undo() override { Apply(m_iBefore); }
    void redo() override {
        if (std::exchange(m_bFirst, false)) {
            return;
        }
        Apply(m_iAfter);
    }

private:
    void Apply(int index) {
        // setCurrentIndex emits its signal before it returns, so the handler in WatchBlockSize
        // runs while the flag is set.
        m_History.m_bApplying = true;
        m_pBox->setCurrentIndex(index);
        m_History.m_bApplying = false;
    }

    EditHistory& m_History;
    QComboBox* m_pBox;
    int m_iBefore;
    int m_iAfter;
    bool m_bFirst = true;
};

EditHistory::EditHistory(MixFunctions& mix, QObject* parent) : QObject(parent), m_Mix(mix) {
    m_Stack.setUndoLimit(kUndoLimit);
    m_Mix.Edited = [this](const QString& name, MixFunctions::Values before) {
        CurvesEdited(name, std::move(before));
    };
}

void EditHistory::BuildEditMenu(Form1Widgets& w) {
    w.Undo1 = m_Stack.createUndoAction(w.Edit1, "&Undo");
    w.Undo1->setObjectName("Undo1");
    w.Undo1->setShortcut(QKeySequence::Undo);
    w.Redo1 = m_Stack.createRedoAction(w.Edit1, "&Redo");
    w.Redo1->setObjectName("Redo1");
    w.Redo1->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    w.Edit1->addAction(w.Undo1);
    w.Edit1->addAction(w.Redo1);
    WatchBlockSize(w.Size1ComboBox, "Bearer Block Size");
    WatchBlockSize(w.Size2ComboBox, "Modulation Block Size");
}

void EditHistory::CurvesEdited(const QString& name, MixFunctions::Values before) {
    MixFunctions::Values after = m_Mix.CurrentValues();
    if (after == before) {
        return;
    }
    m_Stack.push(new CurvesCommand(*this, name, before, after));
}

void EditHistory::Restore(const CurvePart& balance, const CurvePart& compression) {
    m_Mix.PutParts(balance, compression);
    if (CurvesRestored) {
        CurvesRestored();
    }
}

void EditHistory::WatchBlockSize(QComboBox* box, const QString& name) {
    auto last = std::make_shared<int>(box->currentIndex());
    connect(box, &QComboBox::currentIndexChanged, this, [this, box, name, last](int index) {
        // Updated during undo and redo too: after 2 to 5 is undone, choosing 7 records 2 to 7, not
        // 5 to 7.
        const int before = std::exchange(*last, index);
        // A previous index of -1 means the box had no choice yet, so there is nothing to go back
        // to.
        if (!m_bApplying && before != index && before >= 0) {
            m_Stack.push(new BlockSizeCommand(*this, name, box, before, index));
        }
    });
}
