// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>
#include <memory>
#include <string>

#include "dialog/ProgressControl.h"

class QPainter;

// Collects everything drawn for one repaint in an image the size of the area being repainted,
// in the target's coordinates, and puts it on the target in one transfer when it goes away.
// Without a target (null) the picture only stays in Image().
class COffscreenDC {
  public:
    COffscreenDC(QPainter* target, const QRect& area);
    ~COffscreenDC();
    COffscreenDC(const COffscreenDC&) = delete;
    COffscreenDC& operator=(const COffscreenDC&) = delete;

    QPainter& Painter() { return *m_painter; }
    const QImage& Image() const { return m_image; }
    // Ends drawing early; the transfer still happens when the object goes away.
    void Finish();

  private:
    QPainter* m_target;
    QRect m_area;
    QImage m_image;
    std::unique_ptr<QPainter> m_painter;
};

// A progress bar that paints itself: the bar part from the left edge in one colour, the rest
// in another, and one line of text centred over the whole control, drawn twice and clipped so
// that its colour changes exactly at the bar's edge. Without a text of its own it shows the
// position as a whole percentage of the range.
//
// Keeps its own range, position, step and text; no invariant between them is enforced. Until
// Attach() (the dialog does it when it builds its controls) SetPos, OffsetPos and StepIt store
// nothing and return -1.
class CTextProgressCtrl final : public QWidget, public ProgressControl {
  public:
    explicit CTextProgressCtrl(QWidget* parent = nullptr);

    void Attach() { m_bAttached = true; }
    // A one-pixel border around the client area, as the dialog's control has (WS_BORDER).
    void SetBorder(bool border);
    // The area inside the border, in the control's coordinates: where the bar and its text go.
    QRect ClientRect() const;

    void SetRange(int nLower, int nUpper) override;
    int SetPos(int nPos) override;
    int GetPos() const override { return m_nPosition; }
    int OffsetPos(int nDelta) { return SetPos(m_nPosition + nDelta); }
    int StepIt() { return SetPos(m_nPosition + m_nStep); }
    int SetStep(int nStep) override;
    // UTF-8, as the dialog hands it over.
    void SetText(std::string strText) override { m_strBarText = QString::fromStdString(strText); }
    std::string GetText() const override { return m_strBarText.toStdString(); }
    void SetTextVisible(int bVisible);
    void ShowWindow(bool show) override { setVisible(show); }
    // Whether it is shown, as far as the control itself decides (its parent may be hidden).
    bool IsWindowVisible() const override {
        return parentWidget() ? isVisibleTo(parentWidget()) : isVisible();
    }

    void SetBarColor(QColor c) { m_crBar = c; }
    QColor GetBarColor() const { return m_crBar; }
    void SetBackgroundColor(QColor c) { m_crBackground = c; }
    QColor GetBackgroundColor() const { return m_crBackground; }
    void SetTextOverBackgroundColor(QColor c) { m_crTextOverBackground = c; }
    QColor GetTextOverBackgroundColor() const { return m_crTextOverBackground; }
    void SetTextOverBarColor(QColor c) { m_crTextOverBar = c; }
    QColor GetTextOverBarColor() const { return m_crTextOverBar; }

    // The window text, as another program or the accessibility layer would set and read it:
    // a null text empties the bar text; reading copies at most size - 1 bytes of UTF-8 without
    // splitting a character, then a terminating zero, and answers the bytes copied.
    // The window-system text of the control is its window title (QWidget::setWindowTitle):
    // setting it goes through OnSetText, and GetWindowText answers through OnGetText.
    void OnSetText(const QString* text);
    int OnGetText(char* buffer, int size) const;
    int GetWindowText(char* buffer, int size) const { return OnGetText(buffer, size); }

    // The bar's width in pixels for a client area `width` pixels wide.
    int BarWidth(int width) const;
    // Paints `area` (client coordinates) as the screen would show it, off screen; the paint
    // handler puts the same picture on the screen.
    QImage Render(const QRect& area) const;
    int PaintCount() const { return m_nPaints; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

  private:
    void Draw(QPainter& p) const;
    double Fraction() const;
    QString DisplayText() const;

    int m_nPosition = 0;
    int m_nStep = 1;
    int m_nUpper = 100;
    int m_nLower = 0;
    QString m_strBarText;
    int m_bTextVisible = 1;
    int m_nLastBarWidth = -1;
    QColor m_crBar;
    QColor m_crBackground;
    QColor m_crTextOverBackground;
    QColor m_crTextOverBar;
    bool m_bAttached = false;
    bool m_bBorder = false;
    int m_nPaints = 0;
};
