/*
 * Test helpers that read and dismiss the message boxes a window holds as direct children.
 * takeMessages records each box's label text and type and then deletes the box. takeMessageTexts
 * keeps only the texts. answerQuestion clicks the named button on a visible box of type 3 and
 * flushes events so that the answer's effects have happened before it returns.
 */
#include "Messages.h"

#include "Widgets/HButton.h"
#include "Widgets/MessageBox.h"

#include <QCoreApplication>
#include <QTest>

#include <QLabel>
#include <QStringList>
#include <QWidget>

namespace TestSupport {

QList<ShownMessage> takeMessages(QWidget *window)
{
    QList<ShownMessage> shown;
    if (!window)
        return shown;
    // Children come in the order of their creation: the oldest message first.
    const QList<MessageBox *> boxes = window->findChildren<MessageBox *>(QString(), Qt::FindDirectChildrenOnly);
    for (MessageBox *box : boxes) {
        shown.append({box->textLabel()->text(), box->type()});
        // Deleting here means a later call sees only messages shown after this one.
        delete box;
    }
    return shown;
}

bool answerQuestion(QWidget *window, const QString &caption)
{
    if (!window)
        return false;
    for (MessageBox *box : window->findChildren<MessageBox *>(QString(), Qt::FindDirectChildrenOnly)) {
        // Hidden boxes and boxes of any other type are passed over, so only a shown question can
        // be answered.
        if (!box->isVisible() || box->type() != 3)
            continue;
        for (HButton *button : box->buttons()) {
            if (button->text() != caption)
                continue;
            QTest::mouseClick(button, Qt::LeftButton);
            // The answer acts once the box has gone.
            QCoreApplication::processEvents();
            // processEvents does not deliver DeferredDelete events, so they are sent explicitly;
            // anything scheduled for deletion is destroyed before returning.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return true;
        }
    }
    return false;
}

QStringList takeMessageTexts(QWidget *window)
{
    QStringList texts;
    for (const ShownMessage &message : takeMessages(window))
        texts << message.text;
    return texts;
}

}
