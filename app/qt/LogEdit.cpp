// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/qt/LogEdit.h"

#include <QKeyEvent>
#include <QScrollBar>

#include "app/qt/ScrollThumbStyle.h"

LogEdit::LogEdit(QWidget* parent)
    : QTextEdit(parent), m_scrollBarStyle(std::make_unique<ScrollThumbStyle>()) {
    setReadOnly(true);
    setAcceptRichText(false);
    verticalScrollBar()->setStyle(m_scrollBarStyle.get());
}

LogEdit::~LogEdit() {
    // The scroll bar goes with the base class, after the style: it must not keep using it.
    verticalScrollBar()->setStyle(nullptr);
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
