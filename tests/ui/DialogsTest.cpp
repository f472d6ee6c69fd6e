// The channel chooser, the About box and the Qt file dialogs, driven as a
// user would while they are shown modally.
#include "ui/AboutForm.h"
#include "ui/ChannelForm.h"
#include "ui/ChannelListForm.h"
#include "ui/QtDialogs.h"
#include "ui/ResultSaving.h"
#include "ui/UserSettings.h"

#include "UiTestMain.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Runs action on the modal widget once it is shown.
void WhenModal(const std::function<void(QWidget*)>& action) {
    // The timer fires only in an event loop, usually the one the dialog starts, so WhenModal must
    // be called before the call that blocks. It queues itself again until a modal widget is there.
    // The action is copied, but locals it captures by reference must live until the dialog has
    // closed.
    QTimer::singleShot(0, [action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) {
            WhenModal(action);
            return;
        }
        action(modal);
    });
}

} // namespace

class DialogsTest : public QObject {
    Q_OBJECT
private slots:
    void channelChooserStoresTheAnswer_data();
    void channelChooserStoresTheAnswer();
    void channelChooserDefaultIsTheOtherChannel();
    void channelChooserClosedWithoutAnswerKeepsTheChannel();
    void channelListTakesTheChosenChannel();
    void aboutLinksOpenTheirOwnText();
    void fileDialogsCarryTitleFilterAndSuffix();
    void saveDialogTellsTheChosenFormat();
    void unsavedQuestionOffersThreeAnswers();
};

void DialogsTest::channelChooserStoresTheAnswer_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    // The starting channel is the opposite of the expected one, so a chooser that leaves the
    // number alone fails. Left is 0 and right is 1.
    QTest::newRow("left") << "LeftButton" << 1 << 0;
    QTest::newRow("right") << "RightButton" << 0 << 1;
}

void DialogsTest::channelChooserStoresTheAnswer() {
    QFETCH(QString, button);
    QFETCH(int, before);
    QFETCH(int, after);
    TChannelForm form;
    QCOMPARE(form.windowTitle(), QString("Channel to use"));
    std::int32_t channel = before;
    QString shownName;
    bool questionShown = false;
    WhenModal([&](QWidget* modal) {
        shownName = form.FileEdit->text();
        // The question stands in the form, not only in its caption.
        questionShown = form.QuestionLabel->isVisible() &&
                        form.QuestionLabel->text().contains("Which channel") &&
                        form.QuestionLabel->geometry().bottom() < form.FileEdit->geometry().top();
        QTest::mouseClick(modal->findChild<QPushButton*>(button), Qt::LeftButton);
    });
    form.ChooseChannel("/sounds/stereo.wav", &channel);
    QCOMPARE(channel, after);
    QCOMPARE(shownName, QString("/sounds/stereo.wav"));
    QVERIFY(questionShown);
    QVERIFY(form.FileEdit->isReadOnly());
}

void DialogsTest::channelChooserDefaultIsTheOtherChannel() {
    TChannelForm form;
    std::int32_t channel = 0;
    bool rightDefault = false;
    WhenModal([&](QWidget*) {
        rightDefault = form.RightButton->isDefault();
        form.RightButton->click();
    });
    form.ChooseChannel("a.wav", &channel);
    QVERIFY(rightDefault);
    QCOMPARE(channel, 1);

    bool leftDefault = false;
    // The second round starts from channel 1, the answer of the first, so the default has to move
    // to the left button.
    WhenModal([&](QWidget*) {
        leftDefault = form.LeftButton->isDefault();
        // Enter takes the default button.
        QTest::keyClick(form.FileEdit, Qt::Key_Return);
    });
    form.ChooseChannel("b.wav", &channel);
    QVERIFY(leftDefault);
    QCOMPARE(channel, 0);
}

void DialogsTest::channelChooserClosedWithoutAnswerKeepsTheChannel() {
    TChannelForm form;
    QVERIFY(!(form.windowFlags() & Qt::WindowCloseButtonHint));
    // Starting at 1 rather than 0 makes a reset to the first channel show up as a failure.
    std::int32_t channel = 1;
    WhenModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    form.ChooseChannel("c.wav", &channel);
    QCOMPARE(channel, 1);
}

void DialogsTest::channelListTakesTheChosenChannel() {
    QMainWindow owner;
    QtDialogs dialogs;
    // The dialogs get a window to belong to before the first one is opened.
    dialogs.Attach(&owner);
    QStringList items;
    QString kind;
    WhenModal([&](QWidget* modal) {
        auto* form = qobject_cast<TChannelListForm*>(modal);
        QVERIFY(form != nullptr);
        kind = form->KindLabel->text();
        for (int i = 0; i < form->ChannelList->count(); ++i) {
            items << form->ChannelList->item(i)->text();
        }
        QCOMPARE(form->ChannelList->currentRow(), 0);
        // Rows count from 0 while the texts count from 1: row 2 reads "Channel 3" and is returned
        // as 2.
        form->ChannelList->setCurrentRow(2);
        form->Buttons->button(QDialogButtonBox::Ok)->click();
    });
    QCOMPARE(dialogs.ChooseChannelAmong("/s/many.wav", "4-channel 24-bit WAV", 4),
             std::optional<std::int32_t>(2));
    QCOMPARE(items, (QStringList{"Channel 1", "Channel 2", "Channel 3", "Channel 4"}));
    QCOMPARE(kind, QString("The file is 4-channel 24-bit WAV. Which channel?"));
    // Next time it opens on the last answer; Esc chooses none.
    int current = -1;
    WhenModal([&](QWidget* modal) {
        current = qobject_cast<TChannelListForm*>(modal)->ChannelList->currentRow();
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    // With three channels row 2 is the last one, so the remembered row still exists in the shorter
    // list.
    QCOMPARE(dialogs.ChooseChannelAmong("/s/other.wav", "3-channel 16-bit WAV", 3), std::nullopt);
    QCOMPARE(current, 2);
}

void DialogsTest::aboutLinksOpenTheirOwnText() {
    QList<QUrl> opened;
    // The form is given the function that opens links, so the test collects the addresses and no
    // browser or mail program starts.
    TAboutForm form([&](const QUrl& url) { opened << url; });
    QCOMPARE(form.windowTitle(), QString("About"));
    QCOMPARE(form.Label1->text(), QString("Kelvane"));
    QVERIFY(!form.Image1->pixmap().isNull());
    QVERIFY(form.Edit1->text().startsWith("mailto:"));
    QCOMPARE(form.Edit2->toolTip(), QString("Double click to visit the program Web page"));
    QCOMPARE(form.Edit1->toolTip(), QString("Double click to send a mail"));

    bool okFocused = false;
    WhenModal([&](QWidget*) {
        // The focus is read first, because clicking into the edits may move it away from OK.
        okFocused = form.focusWidget() == form.OkButton;
        QTest::mouseDClick(form.Edit2, Qt::LeftButton);
        QTest::mouseDClick(form.Edit1, Qt::LeftButton);
        // Return pressed in a text field still accepts the dialog, which ends exec() below.
        QTest::keyClick(form.Edit1, Qt::Key_Return);
    });
    QCOMPARE(form.exec(), int(QDialog::Accepted));
    QVERIFY(okFocused);
    // The order follows the double clicks: Edit2 holds the Web page and Edit1 the mail link.
    QCOMPARE(opened, (QList<QUrl>{QUrl(kWebPage), QUrl(kMailLink)}));
}

void DialogsTest::fileDialogsCarryTitleFilterAndSuffix() {
    QMainWindow owner;
    QtDialogs dialogs;
    dialogs.Attach(&owner);
    QTemporaryDir folder;
    const QString target = folder.filePath("morphed.wav");

    QString title, suffix, proposed;
    QStringList filters;
    WhenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog != nullptr);
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        suffix = dialog->defaultSuffix();
        proposed = dialog->selectedFiles().value(0);
        dialog->selectFile(folder.filePath("morphed"));
        static_cast<QDialog*>(dialog)->accept();
    });
    const std::optional<QString> chosen =
        dialogs.SaveFile({"Save the morphed sound", "Wave files (*.wav)", "wav", "morphed", true,
                          false, "result", ""});
    QCOMPARE(title, QString("Save the morphed sound"));
    QCOMPARE(filters, QStringList{"Wave files (*.wav)"});
    QCOMPARE(suffix, QString("wav"));
    QVERIFY2(QFileInfo(proposed).completeBaseName() == "morphed", qPrintable(proposed));
    QCOMPARE(chosen, std::optional<QString>(target));

    // Cancelled: no name. The next dialog starts in the folder chosen last.
    QString startFolder;
    WhenModal([&](QWidget* modal) {
        startFolder = qobject_cast<QFileDialog*>(modal)->directory().absolutePath();
        qobject_cast<QFileDialog*>(modal)->reject();
    });
    QCOMPARE(dialogs.OpenFile(
                 {"Load mix functions", "Mix files (*.mix)", "mix", "", false, true, "", ""}),
             std::nullopt);
    QCOMPARE(startFolder, QDir(folder.path()).absolutePath());

    // The folder of a kind is remembered across runs (a new QtDialogs), the
    // other kinds start elsewhere.
    QtDialogs later;
    WhenModal([&](QWidget* modal) {
        startFolder = qobject_cast<QFileDialog*>(modal)->directory().absolutePath();
        qobject_cast<QFileDialog*>(modal)->reject();
    });
    QCOMPARE(later.SaveFile({"Save the morphed sound", "Wave files (*.wav)", "wav", "morphed", true,
                             false, "result", ""}),
             std::nullopt);
    QCOMPARE(startFolder, QDir(folder.path()).absolutePath());
    QCOMPARE(UserSettings::LastFolder("mix"), QString());
}

// The Save dialog of the result: the filter chosen is the format, and a name
// typed without an extension gets the filter's.
void DialogsTest::saveDialogTellsTheChosenFormat() {
    QMainWindow owner;
    QtDialogs dialogs;
    dialogs.Attach(&owner);
    QTemporaryDir folder;
    const QString flac = "FLAC 24-bit (*.flac)";
    WhenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->selectedNameFilter(), QString("WAV 16-bit (*.wav)"));
        dialog->selectNameFilter(flac);
        emit dialog->filterSelected(flac);
        dialog->selectFile(folder.filePath("song"));
        static_cast<QDialog*>(dialog)->accept();
    });
    FileDialogSettings settings{
        "Save the morphed sound", ResultSaveFilter(), "wav", "morphed", true, false, "", ""};
    const std::optional<FileChoice> chosen = dialogs.SaveFileAs(settings);
    QVERIFY(chosen.has_value());
    QCOMPARE(chosen->filter, flac);
    QCOMPARE(chosen->fileName, folder.filePath("song.flac"));
    const OutputFormat format = FormatOfFilter(chosen->filter);
    QVERIFY(format.container == SoundContainer::Flac && format.encoding == SampleEncoding::Pcm24);
    QCOMPARE(NameForFormat(folder.filePath("song.wav"), format), folder.filePath("song.wav.flac"));
    QCOMPARE(NameForFormat("x.AIF", FormatOfFilter("AIFF 16-bit (*.aif *.aiff)")),
             QString("x.AIF"));

    // A dialog told the filter chosen before starts with it and its suffix.
    settings.selectedFilter = flac;
    QString startFilter, startSuffix;
    WhenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        startFilter = dialog->selectedNameFilter();
        startSuffix = dialog->defaultSuffix();
        dialog->reject();
    });
    QCOMPARE(dialogs.SaveFileAs(settings).has_value(), false);
    QCOMPARE(startFilter, flac);
    QCOMPARE(startSuffix, QString("flac"));
}

// The close question when work is not saved: its three buttons, the first
// the default, Esc the Cancel.
void DialogsTest::unsavedQuestionOffersThreeAnswers() {
    QMainWindow owner;
    QtDialogs dialogs;
    dialogs.Attach(&owner);
    const struct {
        QString press;
        Dialogs::UnsavedAnswer answer;
    } cases[] = {
        {"&Save Session...", Dialogs::UnsavedAnswer::SaveSession},
        {"&Discard", Dialogs::UnsavedAnswer::Discard},
        {"&Cancel", Dialogs::UnsavedAnswer::Cancel},
        {"Esc", Dialogs::UnsavedAnswer::Cancel},
    };
    for (const auto& c : cases) {
        QStringList buttons;
        QString text, defaultButton, title;
        WhenModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box != nullptr);
            text = box->text();
            title = box->windowTitle();
            defaultButton = box->defaultButton()->text();
            for (QAbstractButton* button : box->buttons()) {
                buttons << button->text();
                if (button->text() == c.press) {
                    button->click();
                }
            }
            if (c.press == "Esc") {
                QTest::keyClick(box, Qt::Key_Escape);
            }
        });
        QVERIFY(dialogs.AskUnsaved("Lost: the result", "Kelvane") == c.answer);
        QCOMPARE(title, QString("Kelvane"));
        QCOMPARE(text, QString("Lost: the result"));
        QCOMPARE(defaultButton, QString("&Save Session..."));
        buttons.sort();
        QCOMPARE(buttons, (QStringList{"&Cancel", "&Discard", "&Save Session..."}));
    }

    // A message box carries the program's title.
    QString messageTitle;
    WhenModal([&](QWidget* modal) {
        messageTitle = modal->windowTitle();
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    dialogs.ShowMessage("Modulation signal seems empty?");
    QCOMPARE(messageTitle, QString("Kelvane"));
}

KELVANE_UI_TEST_MAIN(DialogsTest)
#include "DialogsTest.moc"
