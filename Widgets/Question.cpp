/*
 * Asks the user yes-or-no questions in two ways. askQuestion builds a QMessageBox, blocks in exec
 * until it closes and compares the clicked button with the accepting one. askInWindow shows a
 * MessageBox and returns at once; its buttons report Answer values through buttonClicked, and only
 * AnswerYes queues onYes on context.
 */
#include "Widgets/Question.h"

#include "Widgets/MessageBox.h"

#include <QMessageBox>
#include <QPushButton>

namespace {
// The ids given to addButton and passed back by buttonClicked.
enum Answer : uint8_t { AnswerNo = 0, AnswerYes = 1 };
}

bool askQuestion(const QString &text, const QString &acceptText, const QString &rejectText)
{
    QMessageBox box;
    box.setIcon(QMessageBox::Question);
    box.setText(text);
    QPushButton *accept = box.addButton(acceptText, QMessageBox::AcceptRole);
    box.addButton(rejectText, QMessageBox::RejectRole);
    box.exec();
    return box.clickedButton() == accept;
}

MessageBox *askInWindow(const QString &text, QObject *context, const std::function<void()> &onYes)
{
    auto *box = new MessageBox(text, 3);
    box->addButton(QObject::tr("Да"), AnswerYes);
    box->addButton(QObject::tr("Нет"), AnswerNo);
    QObject::connect(box, &MessageBox::buttonClicked, context, [context, onYes](int answer) {
        // Once the box is gone and has given the focus back: what "Да" starts may move it on.
        if (answer == AnswerYes)
            QMetaObject::invokeMethod(context, onYes, Qt::QueuedConnection);
    });
    box->show();
    return box;
}
