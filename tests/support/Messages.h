#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace TestSupport {

struct ShownMessage
{
    QString text;
    int type;   // 0 information, 1 warning, 2 error, 3 question
};

// The messages shown over the window, oldest first; closes them all.
QList<ShownMessage> takeMessages(QWidget *window);
// The texts of takeMessages.
QStringList takeMessageTexts(QWidget *window);
// Clicks the button of that caption on the in-window question shown over the window, and lets
// what it starts run; false when no question is shown.
bool answerQuestion(QWidget *window, const QString &caption);

}
