#pragma once

#include <QString>

#include <functional>

class MessageBox;
class QObject;

// A modal question without a parent window: the accepting button first, then the refusing
// one. True only when the accepting button was chosen (closing the box refuses).
bool askQuestion(const QString &text, const QString &acceptText, const QString &rejectText);

// A question inside the main window, "Да" and "Нет"; nothing waits for it. onYes runs once "Да"
// is pressed, while context lives; "Нет" does nothing.
MessageBox *askInWindow(const QString &text, QObject *context, const std::function<void()> &onYes);
