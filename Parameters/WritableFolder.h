#pragma once

#include <QString>

// Whether this user can write into the folder, or create it: the folder itself, or else its
// nearest existing parent, is a folder this user may write (a read-only mount counts as not).
bool canWriteInto(const QString &folder);

// The operator's text for a file that could not be written: the first line as the program
// has always said it, then the folder and why, as far as the folder (and the file, when
// given) tell.
QString writeFailureText(const QString &firstLine, const QString &folder, const QString &file = QString());
