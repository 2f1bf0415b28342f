#pragma once

#include <QtWidgets/QFrame>

class QLabel;
class QProgressBar;
class QPushButton;

// The strip at the foot of the page while a whole book is saved: chapters
// done of all, the chapter being fetched and the time left, with 取消; at
// the end, what became of the save, with its buttons. The reader reads on
// above it.
class TBookSavePanel : public QFrame
{
    Q_OBJECT

public:
    explicit TBookSavePanel(QWidget &pageArea);

    void ShowWork(const QString &what, int done, int all, const QString &detail);
    // The end: words, and which buttons go with them.
    void ShowEnd(const QString &words, bool offerFolder, bool offerRetry);

    QLabel *LbWhat, *LbDetail;
    QProgressBar *Bar;
    QPushButton *BtnCancel, *BtnFolder, *BtnRetry, *BtnClose;

signals:
    void cancelClicked();
    void folderClicked();
    void retryClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
};
