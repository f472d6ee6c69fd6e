// TChannelListForm: asks which channel of a file with more than two
// channels to use.
//
// Shows the file name, what the file is ("12-channel 32-bit float WAV"), and
// the channels as a list, numbered from 1; OK (or a double click) takes the
// chosen one, Cancel or Esc none. Opens on the first channel, or on the one
// chosen last time when the file has it. Created once and reused. UI thread
// only.
#pragma once

#include <QDialog>

#include <cstdint>
#include <optional>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QListWidget;

class TChannelListForm : public QDialog {
    Q_OBJECT
public:
    explicit TChannelListForm(QWidget* parent = nullptr);

    // Shows the form modally; the chosen channel (0 first), or nothing.
    std::optional<std::int32_t> ChooseChannel(const QString& fileName, const QString& kind,
                                              std::int32_t channels);

    QLineEdit* FileEdit;
    QLabel* KindLabel;
    QListWidget* ChannelList;
    QDialogButtonBox* Buttons;

private:
    std::int32_t m_iLast = 0;
};
