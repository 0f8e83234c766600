#include "ui/FileDialog.h"
#include "ui/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

class TestDialogSeams : public QObject {
    Q_OBJECT

    // Runs `step` on the modal dialog of type T as soon as it is open. Retries until it is, so a slow
    // machine cannot make the step miss the dialog. A step that leaves the dialog open (a choice the
    // dialog refused) would leave the test waiting on it for good: the dialog is closed after a while
    // and the test fails on s_leftOpen instead.
    template <typename T> static void whenModal(std::function<void(T*)> step) {
        QTimer::singleShot(20, [step] {
            auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) {
                whenModal<T>(step);
                return;
            }
            step(dialog);
            QTimer::singleShot(5000, dialog, [dialog] {
                if (dialog->isVisible()) {
                    s_leftOpen = true;
                    dialog->reject();
                }
            });
        });
    }
    static inline bool s_leftOpen = false;

    // Types a name into the file dialog's name box as the user would. QFileDialog::selectFile leaves the
    // box alone while it has the focus, which it may or may not have yet, depending on how soon the
    // window was activated.
    static void typeFileName(QFileDialog* dialog, const QString& name) {
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(edit);
        edit->setText(name);
    }

private slots:
    void init() { s_leftOpen = false; }

    void cleanup() {
        MessageBox::setTestMode(false);
        MessageBox::clearAnswers();
        MessageBox::clearShownTexts();
        FileDialog::setTestMode(false);
        FileDialog::clearAnswers();
        FileDialog::clearShownTitles();
        QVERIFY2(!s_leftOpen, "a dialog stayed open after its step");
    }

    void queuedAnswersAreTakenInOrderAndTextsRecorded() {
        MessageBox::setTestMode(true);
        MessageBox::setNextAnswer(QMessageBox::No);
        MessageBox::setNextAnswer(QMessageBox::NoToAll);
        QCOMPARE(MessageBox::question(nullptr, QStringLiteral("A を削除しますか？ ")), QMessageBox::No);
        QCOMPARE(MessageBox::warningYesCancelNoToAll(nullptr, QStringLiteral("上書き\r\nしますか")),
                 QMessageBox::NoToAll);
        // An empty queue in test mode takes the default button without showing anything.
        QCOMPARE(MessageBox::questionYesCancel(nullptr, QStringLiteral("続けますか")), QMessageBox::Yes);
        QCOMPARE(MessageBox::shownTexts(),
                 QStringList({QStringLiteral("A を削除しますか？ "), QStringLiteral("上書き\nしますか"),
                              QStringLiteral("続けますか")}));
    }

    // The real box: Japanese buttons, centred on the screen, escape gives the negative answer.
    void realBoxHasJapaneseButtonsAndIsCentred_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("ok") << 0 << QStringList{QStringLiteral("OK")};
        QTest::newRow("yes-no") << 1 << QStringList{QStringLiteral("はい"), QStringLiteral("いいえ")};
        QTest::newRow("yes-cancel") << 2 << QStringList{QStringLiteral("はい"), QStringLiteral("キャンセル")};
        QTest::newRow("no-to-all") << 3
                                   << QStringList{QStringLiteral("はい"), QStringLiteral("キャンセル"),
                                                  QStringLiteral("すべていいえ")};
    }
    void realBoxHasJapaneseButtonsAndIsCentred() {
        QFETCH(int, kind);
        QFETCH(QStringList, buttons);
        QStringList seen;
        QPoint centreOffset(1000, 1000);
        whenModal<QMessageBox>([&](QMessageBox* box) {
            for (QAbstractButton* button : box->buttons())
                seen.append(button->text());
            const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
            centreOffset = box->frameGeometry().center() - screen.center();
            box->reject();
        });
        MessageBox::Button answer = QMessageBox::NoButton;
        switch (kind) {
        case 0:
            answer = MessageBox::information(nullptr, QStringLiteral("お知らせ"));
            break;
        case 1:
            answer = MessageBox::question(nullptr, QStringLiteral("質問"));
            break;
        case 2:
            answer = MessageBox::questionYesCancel(nullptr, QStringLiteral("質問"));
            break;
        default:
            answer = MessageBox::warningYesCancelNoToAll(nullptr, QStringLiteral("警告"));
            break;
        }
        seen.sort();
        buttons.sort();
        QCOMPARE(seen, buttons);
        QVERIFY2(qAbs(centreOffset.x()) <= 2 && qAbs(centreOffset.y()) <= 2, "box not centred on the screen");
        const MessageBox::Button expected = kind == 0   ? QMessageBox::Ok
                                            : kind == 1 ? QMessageBox::No
                                                        : QMessageBox::Cancel;
        QCOMPARE(answer, expected);
    }

    void fileAnswersGoThroughTheKeptDialog() {
        QTemporaryDir dir;
        FileDialog::setTestMode(true);
        QFileDialog* const saveDialogBefore = FileDialog::saveDialog();
        const QString chosen = dir.filePath(QStringLiteral("report.REP"));
        FileDialog::setNextFileName(chosen);
        QCOMPARE(SelectOpenFile(QStringLiteral("レポートを開く"), {}, QStringLiteral("REP"),
                                QStringLiteral("レポート (*.REP)|*.REP")),
                 chosen);
        // Unanswered in test mode: cancelled.
        QCOMPARE(SelectOpenFile(QStringLiteral("コピー元のファイルを指定して下さい"), {}, {}, {}), QString());
        QFileDialog* dialog = FileDialog::openDialog();
        QVERIFY(dialog);
        // The second call passed no default extension and no file: the first call's remain.
        QCOMPARE(dialog->defaultSuffix(), QStringLiteral("REP"));
        QCOMPARE(dialog->directory().absolutePath(), QDir(dir.path()).absolutePath());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("コピー元のファイルを指定して下さい"));
        QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("すべてのファイル (*)")});
        QCOMPARE(FileDialog::shownTitles(),
                 QStringList({QStringLiteral("レポートを開く"), QStringLiteral("コピー元のファイルを指定して下さい")}));
        // The open dialog is a dialog of its own: the save dialog is neither made nor changed.
        QCOMPARE(FileDialog::saveDialog(), saveDialogBefore);
    }

    // The real save dialog: the user's choice is what a later call, passing no extension or file, shows.
    void realSaveDialogKeepsItsSettings() {
        QTemporaryDir dir;
        const QString chosen = dir.filePath(QStringLiteral("一覧.REP"));
        QString suffixSeen, selectedSeen;
        whenModal<QFileDialog>([&](QFileDialog* dialog) {
            dialog->setDirectory(dir.path());
            typeFileName(dialog, QStringLiteral("一覧"));
            QMetaObject::invokeMethod(dialog, "accept");
        });
        QCOMPARE(SelectSaveFile(QStringLiteral("レポートを保存"), {}, QStringLiteral("REP"),
                                QStringLiteral("レポート (*.REP)|*.REP")),
                 chosen);
        whenModal<QFileDialog>([&](QFileDialog* dialog) {
            suffixSeen = dialog->defaultSuffix();
            selectedSeen = dialog->selectedFiles().value(0);
            dialog->reject();
        });
        QCOMPARE(SelectSaveFile(QStringLiteral("メッセージの保存"), {}, {}, {}), QString());
        QCOMPARE(suffixSeen, QStringLiteral("REP"));
        QCOMPARE(selectedSeen, chosen);
    }

    void folderAnswersClearTheOutFolder() {
        FileDialog::setTestMode(true);
        QString folder = QStringLiteral("stale");
        FileDialog::setNextDirectory(QStringLiteral("/srv/share"));
        QVERIFY(BrowseForFolder(QStringLiteral("ネットワークリソースにログオンしてください"), {}, folder, 10, 10));
        QCOMPARE(folder, QStringLiteral("/srv/share"));
        QVERIFY(!BrowseForFolder(QStringLiteral("t"), {}, folder, 10, 10));
        QCOMPARE(folder, QString());
    }

    // The real folder dialog opens at the pointer, moved back onto the screen near the corner.
    void realFolderDialogIsKeptOnScreen() {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QRect geometry;
        whenModal<QFileDialog>([&](QFileDialog* dialog) {
            geometry = dialog->frameGeometry();
            dialog->reject();
        });
        QString folder;
        QVERIFY(!BrowseForFolder(QStringLiteral("フォルダー"), QDir::tempPath(), folder, screen.right() - 5,
                                 screen.bottom() - 5));
        QVERIFY(geometry.isValid());
        QVERIFY(screen.contains(geometry));
        QCOMPARE(folder, QString());
    }
};

QTEST_MAIN(TestDialogSeams)
#include "tst_dialogseams.moc"
