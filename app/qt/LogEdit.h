#pragma once

#include <QTextEdit>

class QKeyEvent;

// Control 1030 of dialog 102, the log: a read-only multi-line edit box with a vertical scroll
// bar (ES_MULTILINE | ES_READONLY | ES_WANTRETURN | WS_VSCROLL). ES_WANTRETURN makes Enter
// the box's own key: it never reaches the dialog as OK from here, and in a read-only box it
// does nothing. Esc still reaches the dialog as Cancel.
class LogEdit final : public QTextEdit {
  public:
    explicit LogEdit(QWidget* parent);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};
