#include "app/qt/LogEdit.h"

#include <QKeyEvent>

LogEdit::LogEdit(QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    setAcceptRichText(false);
}

void LogEdit::keyPressEvent(QKeyEvent* event) {
    // Whatever the modifiers: the edit box takes every Enter it is given.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (!isReadOnly()) QTextEdit::keyPressEvent(event);
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}
