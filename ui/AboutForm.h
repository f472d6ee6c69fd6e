// TAboutForm: the program's name and icon, its web page and a mail link.
//
// Double-clicking either link field hands that field's own text to the
// desktop's handler (the browser or the mail program), through the opener
// given at construction. Created once and reused. UI thread only.
#pragma once

#include <QDialog>
#include <QUrl>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    using UrlOpener = std::function<void(const QUrl&)>;

    explicit TAboutForm(UrlOpener openUrl, QWidget* parent = nullptr);

    QLabel* Label1;
    QLabel* Image1;
    QLineEdit* Edit2; // the web page
    QLineEdit* Edit1; // the mail link
    QPushButton* OkButton;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Edit1DblClick(QObject* sender);

    UrlOpener m_OpenUrl;
};

// The addresses the About box shows.
inline constexpr char kWebPage[] = "https://kelvane.example.org/";
inline constexpr char kMailLink[] = "mailto:kelvane@example.org";
