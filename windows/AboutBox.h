#pragma once

#include <QDialog>

class InstallSettings;
class QLabel;

// "关于软件...": the product, the configured notice, web address and e-mail address as links.
class AboutBox : public QDialog {
    Q_OBJECT
public:
    AboutBox(const InstallSettings& install, QWidget* parent = nullptr);

protected:
    // A link takes its colour from the palette when its text is set: a new skin sets the texts again.
    void changeEvent(QEvent* event) override;

private:
    QList<QLabel*> m_links;
};
