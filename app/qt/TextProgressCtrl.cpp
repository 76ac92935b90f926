// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/qt/TextProgressCtrl.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <cmath>
#include <cstring>

#include "dialog/ProgressGeometry.h"

CTextProgressCtrl::CTextProgressCtrl(QWidget* parent) : QWidget(parent) {
    // The colours are read once: a later change of the desktop's palette does not reach an
    // existing control.
    const QPalette palette = QApplication::palette();
    m_crBar = palette.color(QPalette::Highlight);
    m_crBackground = palette.color(QPalette::Base);
    m_crTextOverBackground = palette.color(QPalette::Highlight);
    m_crTextOverBar = palette.color(QPalette::Base);
    // Painting covers every pixel; nothing needs erasing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CTextProgressCtrl::SetRange(int nLower, int nUpper) {
    m_nLower = nLower;
    m_nUpper = nUpper;
}

double CTextProgressCtrl::Fraction() const {
    return ProgressFraction(m_nPosition, m_nLower, m_nUpper);
}

int CTextProgressCtrl::BarWidth(int width) const {
    return ProgressBarWidth(width, Fraction());
}

int CTextProgressCtrl::SetPos(int nPos) {
    if (!m_bAttached) return -1;
    const int previous = m_nPosition;
    m_nPosition = nPos;
    const int bar = BarWidth(ClientRect().width());
    if (bar != m_nLastBarWidth) {
        m_nLastBarWidth = bar;
        // Painted before returning: while an update runs, the dialog thread serves no queued
        // paint requests, and this is what moves the bar.
        repaint();
    }
    return previous;
}

int CTextProgressCtrl::SetStep(int nStep) {
    const int previous = m_nStep;
    m_nStep = nStep;
    return previous;
}

void CTextProgressCtrl::SetTextVisible(int bVisible) {
    if (m_bAttached && bVisible != m_bTextVisible) update();
    m_bTextVisible = bVisible;
}

void CTextProgressCtrl::OnSetText(const QString* text) {
    if ((text == nullptr && !m_strBarText.isEmpty()) ||
        (text != nullptr && *text != m_strBarText)) {
        m_strBarText = text ? *text : QString();
        update();
    }
}

int CTextProgressCtrl::OnGetText(char* buffer, int size) const {
    if (buffer == nullptr || size <= 0) return 0;
    const QByteArray utf8 = m_strBarText.toUtf8();
    int n = std::min<int>(static_cast<int>(utf8.size()), size - 1);
    // Never end inside a character: step back over continuation bytes.
    while (n > 0 && n < utf8.size() && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80) --n;
    std::memcpy(buffer, utf8.constData(), static_cast<std::size_t>(n));
    buffer[n] = '\0';
    return n;
}

QString CTextProgressCtrl::DisplayText() const {
    if (!m_strBarText.isEmpty()) return m_strBarText;
    return QString::fromStdString(ProgressPercentText(Fraction()));
}

COffscreenDC::COffscreenDC(QPainter* target, const QRect& area)
    : m_target(target), m_area(area), m_image(area.size(), QImage::Format_RGB32) {
    m_painter = std::make_unique<QPainter>(&m_image);
    // The image's top-left pixel stands for the area's top-left corner: what is drawn in the
    // target's coordinates lands in its place, and what lies outside the area is dropped.
    m_painter->translate(-area.topLeft());
}

void COffscreenDC::Finish() {
    if (m_painter) m_painter->end();
    m_painter.reset();
}

COffscreenDC::~COffscreenDC() {
    Finish();
    if (m_target != nullptr) m_target->drawImage(m_area.topLeft(), m_image);
}

QRect CTextProgressCtrl::ClientRect() const {
    // A border is drawn outside the client area, as a window border is.
    return m_bBorder ? rect().adjusted(1, 1, -1, -1) : rect();
}

void CTextProgressCtrl::SetBorder(bool border) {
    m_bBorder = border;
    m_nLastBarWidth = -1;
    update();
}

void CTextProgressCtrl::Draw(QPainter& p) const {
    const QRect client = ClientRect();
    if (client.isEmpty()) return;
    const int barRight = client.left() + BarWidth(client.width());
    const QRect bar(QPoint(client.left(), client.top()), QPoint(barRight - 1, client.bottom()));
    const QRect rest(QPoint(barRight, client.top()), client.bottomRight());
    // Outside the range one rectangle is empty or reversed and the other covers everything.
    if (bar.isValid()) p.fillRect(bar, m_crBar);
    if (rest.isValid()) p.fillRect(rest, m_crBackground);
    if (!m_bTextVisible) return;
    // The text is drawn twice over the whole control, each copy clipped to one part, so
    // its colour changes exactly at the bar's edge.
    const QString text = DisplayText();
    p.setFont(QApplication::font());
    const int flags = Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine;
    if (bar.isValid()) {
        p.setClipRect(bar);
        p.setPen(m_crTextOverBar);
        p.drawText(client, flags, text);
    }
    if (rest.isValid()) {
        p.setClipRect(rest);
        p.setPen(m_crTextOverBackground);
        p.drawText(client, flags, text);
    }
}

QImage CTextProgressCtrl::Render(const QRect& area) const {
    QImage picture;
    {
        COffscreenDC offscreen(nullptr, area);
        Draw(offscreen.Painter());
        offscreen.Finish();
        picture = offscreen.Image();
    }
    return picture;
}

void CTextProgressCtrl::paintEvent(QPaintEvent* event) {
    // An empty or reversed range draws nothing; Qt does not keep the request pending.
    if (m_nLower >= m_nUpper) return;
    ++m_nPaints;
    QPainter screen(this);
    if (m_bBorder) {
        screen.setPen(palette().color(QPalette::WindowText));
        screen.setBrush(Qt::NoBrush);
        screen.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    const QRect area = event->rect() & ClientRect();
    if (area.isEmpty()) return;
    COffscreenDC offscreen(&screen, area);
    Draw(offscreen.Painter());
}

bool CTextProgressCtrl::event(QEvent* event) {
    if (event->type() == QEvent::WindowTitleChange && m_bAttached) {
        const QString title = windowTitle();
        OnSetText(title.isNull() ? nullptr : &title);
    }
    return QWidget::event(event);
}

void CTextProgressCtrl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_nLastBarWidth = -1;
}
