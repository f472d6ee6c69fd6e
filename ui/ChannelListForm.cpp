/*
 * Offers the channels of a file as list rows and returns the accepted row. The constructor builds
 * the widgets once, and ChooseChannel refills them before it runs the dialog. m_iLast carries the
 * row from one call to the next and changes only when a choice is accepted.
 */
#include "ui/ChannelListForm.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

TChannelListForm::TChannelListForm(QWidget* parent) : QDialog(parent) {
    setObjectName("ChannelListForm");
    setWindowTitle("Channel to use");

    FileEdit = new QLineEdit(this);
    FileEdit->setObjectName("FileEdit");
    FileEdit->setReadOnly(true);
    FileEdit->setMinimumWidth(fontMetrics().averageCharWidth() * 40);
    KindLabel = new QLabel(this);
    KindLabel->setObjectName("KindLabel");
    ChannelList = new QListWidget(this);
    ChannelList->setObjectName("ChannelList");
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->setObjectName("Buttons");
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(ChannelList, &QListWidget::itemDoubleClicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FileEdit);
    layout->addWidget(KindLabel);
    layout->addWidget(ChannelList);
    layout->addWidget(Buttons);
}

std::optional<std::int32_t> TChannelListForm::ChooseChannel(const QString& fileName,
                                                            const QString& kind,
                                                            std::int32_t channels) {
    FileEdit->setText(fileName);
    KindLabel->setText("The file is " + kind + ". Which channel?");
    ChannelList->clear();
    // Labels count from 1 and rows from 0: with 6 channels, "Channel 6" is row 5.
    for (std::int32_t c = 1; c <= channels; ++c) {
        ChannelList->addItem("Channel " + QString::number(c));
    }
    // With m_iLast at 5, a file of 8 channels opens on row 5 and one of 4 on row 0.
    ChannelList->setCurrentRow(m_iLast < channels ? m_iLast : 0);
    ChannelList->setFocus();
    // The current row is -1 when the list is empty, as with channels 0. That counts as no answer
    // and keeps a negative row out of m_iLast.
    if (exec() != QDialog::Accepted || ChannelList->currentRow() < 0) {
        return std::nullopt;
    }
    m_iLast = ChannelList->currentRow();
    return m_iLast;
}
