/*
 * Builds a fixed-size dialog with an icon, a name, two read-only link fields and an Ok button. The
 * dialog filters the events of both fields: a double click goes from eventFilter to Edit1DblClick,
 * which passes the clicked field's text as a URL to the stored opener.
 */
#include "ui/AboutForm.h"

#include "ui/ProgramIcon.h"

#include <QEvent>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include <utility>

TAboutForm::TAboutForm(UrlOpener openUrl, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_OpenUrl(std::move(openUrl)) {
    setObjectName("AboutForm");
    setWindowTitle("About");

    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    // Asks for 32 logical pixels at the screen's pixel ratio, so the icon stays sharp on scaled
    // displays.
    Image1->setPixmap(ProgramIcon().pixmap(QSize(32, 32), devicePixelRatioF()));

    Label1 = new QLabel("Kelvane", this);
    Label1->setObjectName("Label1");
    QFont nameFont = font();
    nameFont.setPixelSize(27);
    nameFont.setWeight(QFont::Black);
    Label1->setFont(nameFont);

    Edit2 = new QLineEdit(kWebPage, this);
    Edit2->setObjectName("Edit2");
    Edit2->setToolTip("Double click to visit the program Web page");
    Edit1 = new QLineEdit(kMailLink, this);
    Edit1->setObjectName("Edit1");
    Edit1->setToolTip("Double click to send a mail");
    for (QLineEdit* edit : {Edit2, Edit1}) {
        edit->setReadOnly(true);
        // Wide enough for the whole address, with 16 pixels to spare for frame and margins.
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(edit->text()) + 16);
        edit->installEventFilter(this);
    }

    OkButton = new QPushButton("Ok", this);
    OkButton->setObjectName("OkButton");
    OkButton->setDefault(true);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    layout->setHorizontalSpacing(16);
    layout->addWidget(Image1, 0, 0, Qt::AlignCenter);
    layout->addWidget(Label1, 0, 1, 1, 2);
    layout->addWidget(Edit2, 1, 0, 1, 3);
    layout->addWidget(Edit1, 2, 0, 1, 2);
    layout->addWidget(OkButton, 2, 2);
    // Ties the dialog to its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(Edit2, Edit1);
    setTabOrder(Edit1, OkButton);
}

bool TAboutForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick && (watched == Edit1 || watched == Edit2)) {
        Edit1DblClick(watched);
        // Consumes the event, so the field does not also select the word under the pointer.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TAboutForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Repeated at each showing, since a reused dialog would otherwise keep the focus where it was
    // last.
    OkButton->setFocus();
}

void TAboutForm::Edit1DblClick(QObject* sender) {
    const auto* edit = qobject_cast<QLineEdit*>(sender);
    // Calling an empty std::function would throw, so without an opener the double click does
    // nothing.
    if (edit != nullptr && m_OpenUrl) {
        m_OpenUrl(QUrl(edit->text()));
    }
}
