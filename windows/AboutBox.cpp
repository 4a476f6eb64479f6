/*
 * Lays out the about dialog on a grid from the installation settings and keeps its links in step
 * with the palette. Both links come from one helper and are remembered in m_links, which
 * changeEvent walks when the palette changes. The dialog is the parent of the labels, so the list
 * owns nothing.
 */
#include "windows/AboutBox.h"

#include "app/core/InstallSettings.h"
#include "app/ui/Palette.h"
#include "app/ui/ToolIcons.h"

#include <QDesktopServices>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

namespace {
QLabel* label(const QString& text, const char* name, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}
// A link that asks the system to open its address and does not wait for it.
QLabel* link(const QString& text, const QUrl& target, const char* name, QWidget* parent) {
    // Both values are escaped because they land in rich text. One arg call with two values fills
    // both places in a single pass, so a "%2F" inside the address is not taken for the second
    // placeholder.
    QLabel* l =
        label(QStringLiteral("<a href=\"%1\">%2</a>").arg(target.toString().toHtmlEscaped(), text.toHtmlEscaped()),
              name, parent);
    l->setTextFormat(Qt::RichText);
    l->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    l->setCursor(Qt::PointingHandCursor);
    QObject::connect(l, &QLabel::linkActivated, parent,
                     [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); });
    return l;
}
} // namespace

AboutBox::AboutBox(const InstallSettings& install, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("关于软件..."));
    auto* layout = new QGridLayout(this);
    QLabel* picture = label(QString(), "Image1", this);
    picture->setPixmap(toolIcon(QStringLiteral("进"), Palette::toolNewStock).pixmap(64, 64));
    layout->addWidget(picture, 0, 0, 3, 1);
    layout->addWidget(label(QStringLiteral("《Velorin进销存》"), "Label1", this), 0, 1, 1, 2);
    QLabel* notice = label(install.aboutNotice(), "Label4", this);
    notice->setWordWrap(true);
    layout->addWidget(notice, 1, 1, 1, 2);
    layout->addWidget(label(QStringLiteral("网站："), "Label5", this), 2, 1);
    m_links << link(install.webAddress(), QUrl::fromUserInput(install.webAddress()), "Label3", this);
    layout->addWidget(m_links.back(), 2, 2);
    layout->addWidget(label(QStringLiteral("Email："), "Label6", this), 3, 1);
    // Built from parts, so a "?" or "%" in the address stays in the path instead of being parsed.
    QUrl mail;
    mail.setScheme(QStringLiteral("mailto"));
    mail.setPath(install.aboutEmail());
    m_links << link(install.aboutEmail(), mail, "Label7", this);
    layout->addWidget(m_links.back(), 3, 2);
    auto* ok = new QPushButton(QStringLiteral("确  定"), this);
    ok->setObjectName(QStringLiteral("Button1"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 4, 2, Qt::AlignRight);
    // The size hint stands in for the size, which is not settled before the dialog is shown:
    // centre (959, 519) with a hint of 400 x 200 gives the corner (759, 419).
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - QPoint(sizeHint().width() / 2, sizeHint().height() / 2));
}

void AboutBox::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() != QEvent::PaletteChange)
        return;
    for (QLabel* l : m_links) {
        // QLabel ignores a text equal to its current one, so the label is emptied first.
        const QString text = l->text();
        l->clear();
        l->setText(text);
    }
}
