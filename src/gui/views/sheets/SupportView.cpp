#include "views/sheets/SupportView.h"

#include "platform/SupportLinks.h"
#include "text/L.h"
#include "text/LanguageManager.h"
#include "theme/style/SVFocusRing.h"
#include "theme/style/SVIcon.h"
#include "theme/style/SVTheme.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextFrame>
#include <QVBoxLayout>

namespace {

QString rgba(const QColor& color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF(), 0, 'f', 3);
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, SVTheme::border());
    line->setPalette(palette);
    return line;
}

QPushButton* linkButton(const QString& title, const QString& objectName, const QString& style, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setStyleSheet(style);
    return button;
}

} // namespace

SupportView::SupportView(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("supportWindow"));
    setFixedSize(fixedWidth, fixedHeight);
    // Closing the main window ends the application even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    // Escape closes it, as it closes every sheet.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    SVTheme::fillDark(this, SVTheme::panel());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QVBoxLayout();
    header->setContentsMargins(24, 24, 24, 0);
    header->setSpacing(10);
    auto* heart = new QLabel(this);
    heart->setObjectName(QStringLiteral("supportHeart"));
    heart->setPixmap(SVIcon::pixmap(QStringLiteral("heart.fill"), 28, SVTheme::gold(), devicePixelRatioF()));
    header->addWidget(heart, 0, Qt::AlignHCenter);
    auto* title = new QLabel(L::supportTitle(), this);
    title->setObjectName(QStringLiteral("supportTitle"));
    title->setFont(SVTheme::font(16, QFont::DemiBold));
    title->setAlignment(Qt::AlignHCenter);
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(SVTheme::text())));
    header->addWidget(title);
    column->addLayout(header);

    column->addSpacing(16);
    column->addWidget(divider(this));
    column->addSpacing(16);

    auto* body = new QTextEdit(this);
    body->setObjectName(QStringLiteral("supportBody"));
    body->setReadOnly(true);
    body->setFrameShape(QFrame::NoFrame);
    body->setFocusPolicy(Qt::NoFocus);
    body->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body->setFont(SVTheme::font(13));
    body->setStyleSheet(
        QStringLiteral("QTextEdit { background: transparent; color: %1; }").arg(rgba(SVTheme::muted())));
    body->setPlainText(L::supportBody());
    // Inset the text, not the scroll area, so the scroll bar stays at the window's edge.
    QTextFrameFormat inset = body->document()->rootFrame()->frameFormat();
    inset.setMargin(0);
    inset.setLeftMargin(24);
    inset.setRightMargin(24);
    body->document()->rootFrame()->setFrameFormat(inset);
    QTextCursor cursor(body->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat spacing;
    spacing.setLineHeight(4, QTextBlockFormat::LineDistanceHeight);
    cursor.mergeBlockFormat(spacing);
    column->addWidget(body, 1);

    column->addSpacing(16);
    column->addWidget(divider(this));
    column->addSpacing(16);

    auto* buttons = new QVBoxLayout();
    buttons->setContentsMargins(24, 0, 24, 20);
    buttons->setSpacing(10);
    const QString tipStyle = QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 8px;"
                                            " padding: 10px 0px; font-size: 14px; font-weight: 600; }")
                                 .arg(rgba(SVTheme::gold()), rgba(SVTheme::onGold()));
    const QString channelStyle =
        QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
                       " padding: 9px 0px; font-size: 13px; font-weight: 500; }")
            .arg(rgba(SVTheme::btnBg()), rgba(SVTheme::text()), rgba(SVTheme::goldBorder()));
    const QString closeStyle = QStringLiteral("QPushButton { background: transparent; color: %1; border: none;"
                                              " padding: 6px 0px; font-size: 13px; font-weight: 400; }")
                                   .arg(rgba(SVTheme::muted()));

    QPushButton* tip =
        linkButton(LanguageManager::pick(QStringLiteral("Leave a tip"), QStringLiteral("Оставить чаевые")),
                   QStringLiteral("tipButton"), tipStyle, this);
    QPushButton* channel = linkButton(L::supportChannelButton(), QStringLiteral("channelButton"), channelStyle, this);
    QPushButton* close = linkButton(LanguageManager::pick(QStringLiteral("Close"), QStringLiteral("Закрыть")),
                                    QStringLiteral("closeButton"), closeStyle, this);
    buttons->addWidget(tip);
    buttons->addWidget(channel);
    buttons->addWidget(close);
    column->addLayout(buttons);

    // Opening a link leaves the window, and the run waiting on it, as they are.
    for (QPushButton* button : {tip, channel, close}) {
        SVFocusRing::attach(button, 8);
    }
    connect(tip, &QPushButton::clicked, this, [] { QDesktopServices::openUrl(SupportLinks::tip()); });
    connect(channel, &QPushButton::clicked, this, [] { QDesktopServices::openUrl(SupportLinks::channel()); });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
}

void SupportView::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted()) {
        Q_EMIT closed();
    }
}
