// TChannelForm: asks which channel of a two-channel WAV file to use.
//
// Shows the file name and two buttons, Left and Right, that store 0 or 1
// through the caller's channel variable and close the form. There is no
// cancel button and no close box; Esc closes it without an answer, which
// leaves the variable as it was. Created once and reused. UI thread only.
#pragma once

#include <QDialog>

#include <cstdint>

class QLineEdit;
class QPushButton;

class TChannelForm : public QDialog {
    Q_OBJECT
public:
    explicit TChannelForm(QWidget* parent = nullptr);

    // Shows the form modally and returns when it has closed. *pChannel
    // holds the previous answer; the button of the other channel becomes
    // the default button.
    void ChooseChannel(const QString& fileName, std::int32_t* pChannel);

    QLineEdit* FileEdit;
    QPushButton* LeftButton;
    QPushButton* RightButton;

private:
    void LeftButtonClick();
    void RightButtonClick();

    std::int32_t* m_pChannel = nullptr;
};
