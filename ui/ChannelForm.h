// TChannelForm: asks which channel of a two-channel WAV file to use.
//
// Shows the question, the file name and two buttons, Left and Right, that
// store 0 or 1 through the caller's channel variable and close the form.
// The question is written in the form as well as in its caption, which a
// window manager cuts short on a form this narrow. There is no
// cancel button and no close box; Esc closes it without an answer, which
// leaves the variable as it was. Created once and reused. UI thread only.
#pragma once

#include <QDialog>

#include <cstdint>

class QLabel;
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

    QLabel* QuestionLabel;
    QLineEdit* FileEdit;
    QPushButton* LeftButton;
    QPushButton* RightButton;

private:
    void LeftButtonClick();
    void RightButtonClick();

    std::int32_t* m_pChannel = nullptr;
};
