#include "ui/ChannelForm.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TChannelForm::TChannelForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("ChannelForm");
    setWindowTitle("Channel to use");

    QuestionLabel = new QLabel("Which channel of this two-channel file is to be used?", this);
    QuestionLabel->setObjectName("QuestionLabel");
    QuestionLabel->setWordWrap(true);

    FileEdit = new QLineEdit(this);
    FileEdit->setObjectName("FileEdit");
    FileEdit->setReadOnly(true);
    FileEdit->setMinimumWidth(fontMetrics().averageCharWidth() * 40);

    LeftButton = new QPushButton("Left", this);
    LeftButton->setObjectName("LeftButton");
    RightButton = new QPushButton("Right", this);
    RightButton->setObjectName("RightButton");
    // Enter takes the default button, not the one that happens to have focus.
    LeftButton->setAutoDefault(false);
    RightButton->setAutoDefault(false);
    connect(LeftButton, &QPushButton::clicked, this, &TChannelForm::LeftButtonClick);
    connect(RightButton, &QPushButton::clicked, this, &TChannelForm::RightButtonClick);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(LeftButton);
    buttons->addWidget(RightButton);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(QuestionLabel);
    layout->addWidget(FileEdit);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(LeftButton, RightButton);
    setTabOrder(RightButton, FileEdit);
}

void TChannelForm::ChooseChannel(const QString& fileName, std::int32_t* pChannel) {
    m_pChannel = pChannel;
    FileEdit->setText(fileName);
    // The default is the opposite of the previous answer: after 0 it is Right, after 1 it is Left.
    // A null pointer counts as 0.
    if (pChannel != nullptr && *pChannel != 0) {
        LeftButton->setDefault(true);
    } else {
        RightButton->setDefault(true);
    }
    // Focus starts on Left whichever button is the default, so Space presses Left while Enter
    // presses the default one.
    LeftButton->setFocus();
    exec();
}

void TChannelForm::LeftButtonClick() {
    // A null pointer is allowed: the form closes and nothing is stored.
    if (m_pChannel != nullptr) {
        *m_pChannel = 0;
    }
    accept();
}

void TChannelForm::RightButtonClick() {
    if (m_pChannel != nullptr) {
        *m_pChannel = 1;
    }
    accept();
}
