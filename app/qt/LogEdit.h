// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTextEdit>
#include <memory>

class QKeyEvent;
class QStyle;

// Control 1030 of dialog 102, the log: a read-only multi-line edit box with a vertical scroll
// bar (ES_MULTILINE | ES_READONLY | ES_WANTRETURN | WS_VSCROLL). ES_WANTRETURN makes Enter
// the box's own key: it never reaches the dialog as OK from here, and in a read-only box it
// does nothing. Esc still reaches the dialog as Cancel. Its scroll bar's thumb fits the box's
// short groove, so it shows where the box stands in a long log.
class LogEdit final : public QTextEdit {
  public:
    explicit LogEdit(QWidget* parent);
    ~LogEdit() override;

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    std::unique_ptr<QStyle> m_scrollBarStyle;
};
